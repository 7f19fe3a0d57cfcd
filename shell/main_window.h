// The main window with every control in its place: its controls by role, and the signals its
// presses, links, focus changes and dropped saved pages give the handlers.
#pragma once

#include <QWidget>

#include "services/text.h"

class QCheckBox;
class QDropEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTextBrowser;

namespace taotu {

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  MainWindow();
  ~MainWindow() override;

  QLineEdit* itemUrlBox;
  QLineEdit* saveFolderBox;
  QCheckBox* pageImagesOption;
  QCheckBox* smartSortingOption;
  QCheckBox* todaysPagesOption;
  QCheckBox* videosOption;
  QPushButton* downloadButton;
  QProgressBar* progressBar;
  QLabel* statusLabel;
  QPlainTextEdit* imageUrlLog;
  QPlainTextEdit* styleSheetBox;
  QPlainTextEdit* descriptionBox;
  QPushButton* browseButton;
  QPushButton* openFolderButton;
  QPushButton* selectAllButton;
  QPushButton* copyButton;
  QPushButton* cookiesButton;
  QLabel* communityLabel;
  QLabel* descriptionCaption;
  QTextBrowser* advertPanel;

  // The cookies file chosen for this run (the program keeps no settings); empty: none.
  Text cookiesFile;

 signals:
  // A right press on the background, or a left press on the community label.
  void contextMenuRequested();
  void statusLabelPressed();
  // A link of the window (advert panel, contact and shop links) was pressed.
  void addressActivated(const QString& address);
  void closed();
  void itemUrlFocusIn();
  void itemUrlFocusOut();
  void itemUrlDoubleClicked();
  // A page saved from the browser was dropped anywhere on the window: its local path.
  void savedPageDropped(const QString& path);
  // The advert panel's "批量下载" link was pressed.
  void batchRequested();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool takesSavedPage(QDropEvent* drop);
};

}  // namespace taotu
