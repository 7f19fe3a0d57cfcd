/*
 * Bridges the engine's Text-based form to the Qt window. WindowForm maps each Control to a
 * MainWindow widget and runs every read and write on the user-interface thread, blocking a worker
 * until it is done. For each text box it remembers the Text last given, valid until the user edits
 * the box; formEditing_ marks the form's own writes so the edit signals skip them. desktopServices
 * fills the ShellServices hooks with Qt dialogs, message boxes and the desktop's URL handler.
 */
#include "shell/window_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <type_traits>

#include "engine/page_job.h"
#include "form/form_jobs.h"
#include "services/encoding.h"
#include "services/files.h"

namespace taotu {

QString toQString(const Text& text) {
  return QString::fromStdString(textToUtf8(text));
}

Text fromQString(const QString& text) {
  return utf8ToText(text.toStdString());
}

Text shellText(const char* utf8) {
  return utf8ToText(utf8);
}

void showMessageBox(const Text& message) {
  // Boxes live on the user-interface thread; another thread waits there until it is closed.
  if (QThread::currentThread() != qApp->thread()) {
    // The call blocks, so the captured reference to message stays alive until the nested call has
    // shown and closed the box.
    QMetaObject::invokeMethod(
        qApp, [&message] { showMessageBox(message); }, Qt::BlockingQueuedConnection);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8("信息："), toQString(message),
                  QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void openAddress(const Text& address) {
  QDesktopServices::openUrl(QUrl(toQString(address)));
}

QString statusShortForm(const QLabel& label, const QString& whole) {
  const QFontMetrics metrics(label.font());
  // Two lines at most: a third would crowd the label's frame and lines beyond are cut off.
  // Chinese glyphs come from a fallback font whose lines are taller than the label font's own.
  const auto height = [&](const QString& text) {
    return metrics.boundingRect(QRect(0, 0, label.width(), label.height()), Qt::TextWordWrap, text)
        .height();
  };
  // The label's own height also caps this, so a label shorter than two lines is measured against
  // its height.
  const int twoLines = std::min(label.height(), height(QString::fromUtf8("新\n新")));
  const auto fits = [&](const QString& text) { return height(text) <= twoLines; };
  if (fits(whole)) return whole;
  qsizetype cut = whole.size();
  // The cut falls at the earliest of the three marks after the first character: for 完成（共3张），用时2秒
  // the （ at index 2 wins, and the short form is 完成….
  for (const QChar mark : QString::fromUtf8("：（，"))
    if (const qsizetype at = whole.indexOf(mark); at > 0) cut = std::min(cut, at);
  const QString shortForm = whole.left(cut) + QString::fromUtf8("…");
  if (fits(shortForm)) return shortForm;
  // If even that is too tall, the part before the cut is trimmed to the label's width with Qt's
  // own ellipsis.
  return metrics.elidedText(whole.left(cut), Qt::ElideRight, label.width());
}

void showJobEnd(MainForm& form, const JobTally& tally) {
  if (tally.noItemPicture)
    form.appendText(Control::ImageUrlLog, concatText(noItemPictureLine, "\r\n"));
  const Text said = tallyStatusText(tally);
  // An empty tally text leaves the older status on the label.
  if (!said.empty()) form.setText(Control::StatusLabel, said);
}

ShellServices desktopServices() {
  ShellServices services;
  services.platform.showMessageBox = showMessageBox;
  services.platform.startWorker = startDetachedWorker;
  services.openAddress = openAddress;
  services.openFolder = [](const Text& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(nativePath(folder))));
  };
  services.chooseFolder = [](const Text& title) {
    return fromQString(
        QFileDialog::getExistingDirectory(QApplication::activeWindow(), toQString(title)));
  };
  services.chooseCookiesFile = [](const Text& title) {
    return fromQString(
        QFileDialog::getOpenFileName(QApplication::activeWindow(), toQString(title), {},
                                     QString::fromUtf8("Cookies文件 (*.txt);;所有文件 (*)")));
  };
  return services;
}

WindowForm::WindowForm(MainWindow& window) : window_(window) {
  // Watching for the user's edits, rather than comparing what a box shows with what it was
  // given, keeps a read or an append from costing the whole of a long log.
  const auto forgetUnlessOwn = [this](Control box) {
    // Every edit signal arrives here, including those from the form's own writes; only edits made
    // outside a write drop the remembered text, which sends the next read back to the widget.
    return [this, box] {
      if (!formEditing_) shownFor(box).valid = false;
    };
  };
  for (Control box : {Control::ItemUrlBox, Control::SaveFolderBox})
    QObject::connect(lineBox(box), &QLineEdit::textChanged, &window_, forgetUnlessOwn(box));
  for (Control box : {Control::ImageUrlLog, Control::StyleSheetBox, Control::DescriptionBox})
    QObject::connect(multiLineBox(box)->document(), &QTextDocument::contentsChange, &window_,
                     forgetUnlessOwn(box));
}

template <class F>
auto WindowForm::onUiThread(F f) {
  // A worker waits for the user-interface thread; that thread itself acts at once, since a
  // blocking call to its own thread would never return.
  using Result = std::invoke_result_t<F>;
  // On the window's thread f runs inline. On the other path, captures by reference stay valid
  // because the caller waits.
  if (QThread::currentThread() == window_.thread()) return f();
  if constexpr (std::is_void_v<Result>) {
    QMetaObject::invokeMethod(&window_, f, Qt::BlockingQueuedConnection);
  } else {
    Result result{};
    QMetaObject::invokeMethod(
        &window_, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

WindowForm::Shown& WindowForm::shownFor(Control box) {
  return shown_[static_cast<size_t>(box)];
}

QWidget* WindowForm::widgetFor(Control control) const {
  switch (control) {
    case Control::ItemUrlBox:
      return window_.itemUrlBox;
    case Control::SaveFolderBox:
      return window_.saveFolderBox;
    case Control::PageImagesOption:
      return window_.pageImagesOption;
    case Control::SmartSortingOption:
      return window_.smartSortingOption;
    case Control::DownloadButton:
      return window_.downloadButton;
    case Control::ProgressBar:
      return window_.progressBar;
    case Control::StatusLabel:
      return window_.statusLabel;
    case Control::ImageUrlLog:
      return window_.imageUrlLog;
    case Control::StyleSheetBox:
      return window_.styleSheetBox;
    case Control::DescriptionBox:
      return window_.descriptionBox;
    case Control::TodaysPagesOption:
      return window_.todaysPagesOption;
    case Control::VideosOption:
      return window_.videosOption;
    // MainWindow, and any control not listed, map to the window itself, so setDisabled on it
    // disables the whole window.
    case Control::MainWindow:
      break;
  }
  return &window_;
}

QPlainTextEdit* WindowForm::multiLineBox(Control box) const {
  // qobject_cast gives null for a control of another kind, and that is how callers tell the box
  // types apart.
  return qobject_cast<QPlainTextEdit*>(widgetFor(box));
}

QLineEdit* WindowForm::lineBox(Control box) const {
  return qobject_cast<QLineEdit*>(widgetFor(box));
}

QString WindowForm::widgetText(Control box) const {
  if (QPlainTextEdit* multi = multiLineBox(box)) return multi->toPlainText();
  if (QLineEdit* line = lineBox(box)) return line->text();
  return {};
}

void WindowForm::show(Control box, const Text& text) {
  QString shown = toQString(text);
  formEditing_ = true;
  // The multi-line boxes break lines at "\n"; a CR before it would show as a second break.
  if (QPlainTextEdit* multi = multiLineBox(box)) {
    // The remembered text keeps CR LF: show of a\r\nb displays two lines, and read returns a\r\nb
    // unchanged.
    multi->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  } else if (QLineEdit* line = lineBox(box)) {
    line->setText(shown);
  }
  formEditing_ = false;
  shownFor(box) = {text, true};
}

Text WindowForm::read(Control box) {
  const Shown& shown = shownFor(box);
  if (shown.valid) return shown.text;
  // The user changed the box: a typed line break reads as CR LF.
  return fromQString(widgetText(box).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
}

Text WindowForm::readText(Control box) {
  return onUiThread([&] { return read(box); });
}

void WindowForm::setText(Control control, const Text& text) {
  onUiThread([&] {
    // The status label bypasses the remembered texts; when it shows the short form, the whole text
    // goes into the tooltip.
    if (control == Control::StatusLabel) {
      const QString whole = toQString(text);
      const QString shown = statusShortForm(*window_.statusLabel, whole);
      window_.statusLabel->setText(shown);
      window_.statusLabel->setToolTip(shown == whole ? QString() : whole);
      // Counting writes lets a job's end tell whether the job itself put a new count on the label.
      ++statusLabelWrites_;
    } else {
      show(control, text);
    }
  });
}

void WindowForm::appendText(Control box, const Text& text) {
  onUiThread([&] {
    QPlainTextEdit* multi = multiLineBox(box);
    if (!multi) {
      // A line box has no cheap append, so it is rewritten whole.
      show(box, read(box) + text);
      return;
    }
    Shown& shown = shownFor(box);
    // The text is seeded from the widget once after a user edit, then grown with each append, so
    // later reads match the log without reading it.
    if (!shown.valid) shown = {read(box), true};
    shown.text += text;
    formEditing_ = true;
    QTextCursor caret = multi->textCursor();
    // The caret moves to the end so the text lands there wherever the user left it, and the view
    // then scrolls to show it.
    caret.movePosition(QTextCursor::End);
    caret.insertText(toQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    multi->setTextCursor(caret);
    multi->ensureCursorVisible();
    formEditing_ = false;
  });
}

void WindowForm::setCaption(Control button, const Text& caption) {
  onUiThread([&] {
    // Only the download button takes a caption; any other control is ignored.
    if (button == Control::DownloadButton) window_.downloadButton->setText(toQString(caption));
  });
}

void WindowForm::setDisabled(Control control, bool disabled) {
  onUiThread([&] { widgetFor(control)->setDisabled(disabled); });
}

bool WindowForm::isTicked(Control option) {
  return onUiThread([&] {
    auto* box = qobject_cast<QCheckBox*>(widgetFor(option));
    // A control that is not a check box reads as unticked.
    return box && box->isChecked();
  });
}

int WindowForm::readPosition(Control) {
  // Returns the stored position, not the bar's value, so a value above 100 reads back as it was
  // set.
  return onUiThread([&] { return position_; });
}

void WindowForm::setPosition(Control, int position) {
  onUiThread([&] {
    // For example, 150 is kept as 150 while the bar shows 100, and -5 becomes 0.
    position_ = std::clamp(position, 0, 32767);
    window_.progressBar->setValue(std::min(position_, 100));
  });
}

bool WindowForm::isVisible(Control) {
  // The control is ignored: visibility is always the whole window's.
  return onUiThread([&] { return window_.isVisible(); });
}

void WindowForm::setVisible(Control, bool visible) {
  onUiThread([&] { window_.setVisible(visible); });
}

}  // namespace taotu
