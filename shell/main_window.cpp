// The main window: every control in its place, its tab order, and what its presses, Enter
// and dropped saved pages set off.
#include "shell/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QWindow>
#include <climits>

#include "shell/maker.h"
#include "shell/todays_pages.h"

namespace taotu {

namespace {

// The client area holds every control: the advert panel reaches furthest right, the
// description box furthest down.
constexpr int clientWidth = 1089;
constexpr int clientHeight = 680;

template <class W>
W* place(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* widget = new W(parent);
  widget->setObjectName(QString::fromUtf8(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

QLabel* label(QWidget* parent, const char* name, int left, int top, int width, int height,
              const char* text) {
  auto* made = place<QLabel>(parent, name, left, top, width, height);
  made->setTextFormat(Qt::PlainText);
  made->setText(QString::fromUtf8(text));
  return made;
}

QLabel* link(MainWindow* window, const char* name, int left, int top, int width, int height,
             const char* caption, const char* address) {
  auto* made = place<QLabel>(window, name, left, top, width, height);
  made->setTextFormat(Qt::RichText);
  made->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(QString::fromUtf8(address).toHtmlEscaped(),
                         QString::fromUtf8(caption).toHtmlEscaped()));
  made->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  made->setOpenExternalLinks(false);
  QObject::connect(made, &QLabel::linkActivated, window, &MainWindow::addressActivated);
  return made;
}

QLineEdit* lineBox(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* box = place<QLineEdit>(parent, name, left, top, width, height);
  box->setMaxLength(INT_MAX);  // no length limit
  return box;
}

QPlainTextEdit* multiLineBox(QWidget* parent, const char* name, int left, int top, int width,
                             int height, bool grey, bool keepsSelection, bool tabStop) {
  auto* box = place<QPlainTextEdit>(parent, name, left, top, width, height);
  box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setTabChangesFocus(true);
  box->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Base, grey ? QColor(236, 236, 236) : QColor(Qt::white));
  box->setProperty("grey", grey);
  palette.setColor(QPalette::Text, Qt::black);
  if (!keepsSelection) {
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
  }
  box->setPalette(palette);
  return box;
}

QString advertPage() {
  QFile page(QStringLiteral(":/advert.html"));
  if (!page.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(page.readAll())
      .replace(QStringLiteral("@partnerPage@"), QString::fromUtf8(maker::partnerPage));
}

bool isEnterKey(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  int key = static_cast<QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Dragging in, moving over and dropping each carry the dragged data.
bool isDragEvent(QEvent* event) {
  const QEvent::Type type = event->type();
  return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
}

}  // namespace

MainWindow::MainWindow() {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(
      QString::fromUtf8("《柯岫淘宝图片搬家工具》 淘宝、天猫、1688阿里图片批量下载器 "
                        "（包含CSS图片分析并下载） V5.0"));
  setWindowIcon(QIcon(QStringLiteral(":/taotu.ico")));
  setFixedSize(clientWidth, clientHeight);

  label(this, "透明标签5", 8, 6, 88, 24, "淘宝地址：");
  itemUrlBox = lineBox(this, "编辑框4", 72, 6, 624, 24);
  itemUrlBox->setText(QString::fromUtf8("请粘贴淘宝、天猫、阿里巴巴宝贝详情页的网址"));
  label(this, "透明标签8", 704, 6, 344, 24,
        "淘宝、天猫商品描述地址，或图片地址，或淘宝加密的图片地址。");
  label(this, "透明标签2", 8, 38, 168, 24, "下载格式：jpg、gif、png");
  pageImagesOption = place<QCheckBox>(this, "选择框1", 192, 38, 304, 24);
  pageImagesOption->setText(QString::fromUtf8("同时下载淘宝地址中的图片，并智能下载宝贝主图。"));
  pageImagesOption->setChecked(true);
  smartSortingOption = place<QCheckBox>(this, "选择框2", 520, 38, 136, 24);
  smartSortingOption->setText(QString::fromUtf8("智能分类保存"));
  smartSortingOption->setChecked(true);
  todaysPagesOption = place<QCheckBox>(this, "选择框3", 660, 38, 78, 24);
  todaysPagesOption->setText(QString::fromUtf8("新版页面"));
  // The free column left of the style-sheet box, under its caption: narrow, so on two lines.
  videosOption = place<QCheckBox>(this, "选择框4", 8, 178, 60, 40);
  videosOption->setText(QString::fromUtf8("下载\n视频"));
  videosOption->setToolTip(QString::fromUtf8(
      "新版页面：同时下载宝贝页面中的视频，保存在“宝贝视频”文件夹（1.mp4、2.mp4……）"));
  videosOption->setChecked(true);
  advertPanel = place<QTextBrowser>(this, "超文本浏览框2", 740, 35, 341, 327);
  advertPanel->setOpenLinks(false);
  advertPanel->setHtml(advertPage());
  connect(advertPanel, &QTextBrowser::anchorClicked, this, [this](const QUrl& address) {
    // The program's own link opens its batch; every other one a page.
    if (address.scheme() == QStringLiteral("taotu"))
      emit batchRequested();
    else
      emit addressActivated(address.toString());
  });
  label(this, "透明标签3", 8, 68, 88, 24, "保存位置：");
  saveFolderBox = lineBox(this, "编辑框2", 72, 72, 512, 24);
  saveFolderBox->setEnabled(false);
  browseButton = place<QPushButton>(this, "按钮1", 592, 72, 56, 24);
  browseButton->setText(QString::fromUtf8("浏览"));
  openFolderButton = place<QPushButton>(this, "按钮5", 656, 72, 72, 24);
  openFolderButton->setText(QString::fromUtf8("打开文件夹"));
  styleSheetBox = multiLineBox(this, "编辑框1", 72, 110, 656, 100, true, false, false);
  label(this, "透明标签1", 8, 144, 64, 24, "CSS地址：");
  auto* brand = label(this, "透明标签7", 584, 218, 144, 24, maker::brandText);
  brand->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  imageUrlLog = multiLineBox(this, "编辑框3", 72, 222, 488, 120, true, false, false);
  downloadButton = place<QPushButton>(this, "按钮2", 579, 248, 145, 40);
  downloadButton->setText(QString::fromUtf8("立即下载"));
  downloadButton->setDefault(true);
  label(this, "透明标签6", 8, 270, 88, 24, "图片文件：");
  statusLabel = label(this, "透明标签4", 565, 302, 168, 49, maker::statusText);
  statusLabel->setWordWrap(true);
  progressBar = place<QProgressBar>(this, "进度条1", 16, 351, 704, 9);
  progressBar->setRange(0, 100);
  progressBar->setValue(0);
  progressBar->setTextVisible(false);
  selectAllButton = place<QPushButton>(this, "按钮3", 128, 366, 64, 24);
  selectAllButton->setText(QString::fromUtf8("全选"));
  copyButton = place<QPushButton>(this, "按钮4", 224, 366, 64, 24);
  copyButton->setText(QString::fromUtf8("复制"));
  // The row right of the advert panel's foot is the only free place for a button: the space
  // beside 新版页面 holds the check box alone.
  cookiesButton = place<QPushButton>(this, "按钮6", 989, 366, 96, 24);
  communityLabel = label(this, "透明标签9", 328, 369, 224, 16, maker::communityText);
  link(this, "超级链接框2", 564, 366, 100, 24, maker::helpCaption, maker::helpPage);
  link(this, "超级链接框3", 676, 366, 100, 24, maker::feedbackCaption, maker::feedbackPage);
  link(this, "超级链接框1", 825, 368, 160, 16, maker::shopLinkCaption, maker::favouritesPage);
  descriptionCaption = label(this, "标签1", 13, 368, 96, 24, "宝贝描述HTML：");
  descriptionBox = multiLineBox(this, "编辑框5", 8, 392, 1048, 280, false, true, true);
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(16);
  font.setWeight(QFont::Normal);
  descriptionBox->setFont(font);

  // Tab order follows reading order; the disabled save-folder box and the two grey boxes
  // are skipped by the focus chain on their own.
  QWidget* order[] = {itemUrlBox,      pageImagesOption, smartSortingOption, todaysPagesOption,
                      videosOption,    browseButton,     openFolderButton,   downloadButton,
                      selectAllButton, copyButton,       cookiesButton,      descriptionBox};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
  showCookiesFile(*this);
  // Qt presses a default button on Enter only inside a dialog; this window does it itself.
  // The same filter reports the item-URL box's focus and double clicks, and takes a saved
  // page dropped on any control.
  setAcceptDrops(true);
  qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == itemUrlBox) {
    switch (event->type()) {
      case QEvent::FocusIn:
        emit itemUrlFocusIn();
        break;
      case QEvent::FocusOut:
        // A menu popping up leaves the focus where it is, as on the desktop this comes from.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
          emit itemUrlFocusOut();
        }
        break;
      case QEvent::MouseButtonDblClick:
        emit itemUrlDoubleClicked();
        break;
      default:
        break;
    }
  }
  const bool drag = isDragEvent(event);
  if (!drag && !isEnterKey(event)) return false;
  auto* target = qobject_cast<QWidget*>(watched);
  if (!target || (target != this && !isAncestorOf(target))) return false;
  if (drag) return takesSavedPage(static_cast<QDropEvent*>(event));
  // A key the focused control leaves alone travels on to its parents: the focus decides.
  for (QWidget* keeps : {target, QApplication::focusWidget()}) {
    for (QWidget* own :
         {static_cast<QWidget*>(styleSheetBox), static_cast<QWidget*>(imageUrlLog),
          static_cast<QWidget*>(descriptionBox), static_cast<QWidget*>(advertPanel)}) {
      if (keeps && (keeps == own || own->isAncestorOf(keeps))) return false;
    }
  }
  if (!downloadButton->isEnabled()) return false;
  // Enter leaves the focus in the item-URL box, so its focus-out rule runs first: Enter then
  // sends the address a click on the button would send.
  if (QApplication::focusWidget() == itemUrlBox) emit itemUrlFocusOut();
  downloadButton->click();
  return true;
}

bool MainWindow::takesSavedPage(QDropEvent* drop) {
  // An edit box would take the page's address as text where it was dropped; the window
  // takes the whole drop instead. Other drops stay with the control under them.
  const QString page = drop->mimeData() ? savedPageOf(*drop->mimeData()) : QString();
  if (page.isEmpty()) return false;
  drop->acceptProposedAction();
  if (drop->type() == QEvent::Drop) emit savedPageDropped(page);
  return true;
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  // Labels and the progress bar leave presses to the window; the other controls keep theirs.
  QWidget* under = childAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton) {
    if (!under || under == descriptionCaption || under == progressBar) {
      if (QWindow* handle = windowHandle()) handle->startSystemMove();
    } else if (under == communityLabel) {
      emit contextMenuRequested();
    } else if (under == statusLabel) {
      emit statusLabelPressed();
    }
  } else if (event->button() == Qt::RightButton && !under) {
    emit contextMenuRequested();
  }
  event->accept();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  emit closed();
}

}  // namespace taotu
