// The item-URL box's placeholder and address rules, the save-folder buttons, the description
// box's select-all and copy, and the download button's binding to the dispatch.
#pragma once

#include "shell/window_form.h"

namespace taotu {

void itemUrlFocusIn(MainForm& form);
void itemUrlFocusOut(MainForm& form);
void itemUrlDoubleClick(MainForm& form);
void browseForSaveFolder(MainForm& form, const ShellServices& services);
void openSaveFolder(MainForm& form, const ShellServices& services);
void selectAllDescription(MainWindow& window);
void copyDescription(MainWindow& window);

void bindInputBoxes(MainWindow& window, MainForm& form, const ShellServices& services);

}  // namespace taotu
