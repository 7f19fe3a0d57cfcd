/*
 * Handles the main form's input controls: the item-URL box's placeholder and reshaping, choosing
 * and opening the save folder, and selecting or copying the description. Each handler reads and
 * writes the form through Control ids. bindInputBoxes connects them to the window's signals and
 * buttons, each lambda holding its own copy of the services, and wires the download button to
 * dispatchDownload.
 */
#include "shell/input_boxes.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "form/form_jobs.h"
#include "services/encoding.h"
#include "shell/todays_pages.h"

namespace taotu {

void itemUrlFocusIn(MainForm& form) {
  // Clears the box only while it shows the placeholder, so a typed address stays.
  if (form.readText(Control::ItemUrlBox) == itemUrlPlaceholder) {
    form.setText(Control::ItemUrlBox, "");
  }
}

void itemUrlFocusOut(MainForm& form) {
  const Text typed = form.readText(Control::ItemUrlBox);
  const Text shaped = addressAfterFocusOut(typed);
  // Writes back only when addressAfterFocusOut changed the text.
  if (shaped != typed) form.setText(Control::ItemUrlBox, shaped);
}

void itemUrlDoubleClick(MainForm& form) {
  // A double click clears whatever the box holds, placeholder or address.
  form.setText(Control::ItemUrlBox, "");
}

void browseForSaveFolder(MainForm& form, const ShellServices& services) {
  Text chosen = services.chooseFolder(shellText("选择要下载的位置"));
  // An empty answer, such as a cancelled chooser, keeps the current folder.
  if (!chosen.empty()) form.setText(Control::SaveFolderBox, chosen);
}

void openSaveFolder(MainForm& form, const ShellServices& services) {
  services.openFolder(form.readText(Control::SaveFolderBox));
}

void selectAllDescription(MainWindow& window) {
  window.descriptionBox->setFocus(Qt::OtherFocusReason);
  window.descriptionBox->selectAll();
}

void copyDescription(MainWindow& window) {
  // The box keeps its selection while the button has the focus; no selection copies nothing.
  if (window.descriptionBox->textCursor().hasSelection()) window.descriptionBox->copy();
}

void bindInputBoxes(MainWindow& window, MainForm& form, const ShellServices& services) {
  QObject::connect(&window, &MainWindow::itemUrlFocusIn, &window,
                   [&form] { itemUrlFocusIn(form); });
  QObject::connect(&window, &MainWindow::itemUrlFocusOut, &window,
                   [&form] { itemUrlFocusOut(form); });
  QObject::connect(&window, &MainWindow::itemUrlDoubleClicked, &window,
                   [&form] { itemUrlDoubleClick(form); });
  QObject::connect(window.browseButton, &QPushButton::clicked, &window,
                   [&form, services] { browseForSaveFolder(form, services); });
  QObject::connect(window.openFolderButton, &QPushButton::clicked, &window,
                   [&form, services] { openSaveFolder(form, services); });
  QObject::connect(window.selectAllButton, &QPushButton::clicked, &window,
                   [&window] { selectAllDescription(window); });
  QObject::connect(window.copyButton, &QPushButton::clicked, &window,
                   [&window] { copyDescription(window); });
  QObject::connect(
      window.downloadButton, &QPushButton::clicked, &window, [&window, &form, services] {
        // Job settings are read from the window at each click. When the job ends, its tally is
        // shown through showJobEnd.
        dispatchDownload(form, services.platform, windowJobSettings(window),
                         {.ended = [&form](const JobTally& tally) { showJobEnd(form, tally); }});
      });
}

}  // namespace taotu
