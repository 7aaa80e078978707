/*
 * Builds the start page with fixed geometry: a read-only introduction, a button whose only face is
 * a painted picture, and a right-aligned label for the connection summary. ChatLinkPicture paints
 * that picture at several pixel ratios, and the results are joined into one icon. A click goes
 * through OpenChat, which uses the opener injected by SetUrlOpener when there is one and the
 * desktop otherwise. OpenChat then reports the outcome through chatLinkActivated.
 */
#include "app/pages/StartPage.h"

#include <QDesktopServices>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/look/Accessible.h"
#include "app/look/NavBar.h"

namespace app {

QString StartPage::IntroductionText() {
  return QStringLiteral(
      "欢迎使用 Quillark\n"
      "\n"
      "Quillark 把批发网站上的宝贝复制到您自己的店铺：标题、价格、数量、属性、规格（SKU）、"
      "宝贝描述和宝贝图片，整理成卖家工具可以导入的数据包。\n"
      "\n"
      "使用只需两步：\n"
      "第一步“添加到列表”：在上方选择“单个采集”、“列表采集”或“店铺采集”，在“采集”页的地址栏"
      "填入一个宝贝、一个分类列表或一个店铺首页的地址，点击“添加到列表”。找到的宝贝逐条出现在"
      "宝贝列表中，您可以删除不要的宝贝、清空列表，也可以把列表导出保存、以后再导入。\n"
      "第二步“生成数据包”：在“下载配置”中选好数据包的种类和图片选项并保存，回到“采集”页，"
      "确认保存路径后点击“生成数据包”。程序同时用五个线程下载每个宝贝的完整资料，写出一个数据包"
      "文件；运行中可以暂停、继续或停止。\n"
      "\n"
      "图片下载：宝贝主图保存在数据包旁边、与数据包同名的文件夹中。勾选“下载描述图片”后，宝贝"
      "描述里的图片也下载到这个文件夹（每个宝贝一个子文件夹），数据包中的描述改为引用这些本地"
      "图片；下载失败的图片按“描述图片下载失败处理方式”保留、删除或重新下载。\n"
      "\n"
      "使用条款：本软件只用于复制您有权使用的商品资料。复制他人的宝贝文字和图片之前，请先取得"
      "权利人的许可，并遵守各交易平台的规则；因使用本软件复制、发布的内容引起的一切责任由使用者"
      "自行承担。本软件按现状提供，不对数据包的完整和正确作任何担保。\n"
      "\n"
      "遇到问题请点“使用帮助”，或点下面的“在线客服”。");
}

QImage StartPage::ChatLinkPicture(qreal ratio) {
  // The pixel size is the 90x22 logical size times ratio; at 1.5 that is 135x33. Setting the
  // device pixel ratio lets all drawing below stay in logical units.
  QImage image(qRound(90 * ratio), qRound(22 * ratio), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath face;
  // The half-unit inset puts the one-unit outline drawn later fully inside the image instead of
  // cutting it at the edges.
  face.addRoundedRect(QRectF(0.5, 0.5, 89, 21), 4, 4);
  QLinearGradient fill(0, 0, 0, 22);
  fill.setColorAt(0, QColor(0x4F, 0x8F, 0xE0));
  fill.setColorAt(1, QColor(0x1F, 0x5C, 0xB0));
  painter.fillPath(face, fill);
  painter.setPen(QColor(0x17, 0x47, 0x8A));
  painter.drawPath(face);

  // Speech bubble with three dots.
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(5, 4, 16, 11), 3, 3);
  QPainterPath tail;
  tail.moveTo(8, 14);
  tail.lineTo(7, 19);
  tail.lineTo(13, 14);
  tail.closeSubpath();
  painter.setPen(Qt::NoPen);
  // Bubble and tail are united into one path, so the white fill has no seam where they meet.
  painter.fillPath(bubble.united(tail), Qt::white);
  painter.setBrush(QColor(0x1F, 0x5C, 0xB0));
  // Three 2x2 dots, 4 units apart at x 8.5, 12.5 and 16.5, sit inside the bubble that spans x 5 to
  // 21.
  for (int dot = 0; dot < 3; ++dot) painter.drawEllipse(QRectF(8.5 + dot * 4, 8.5, 2, 2));

  painter.setPen(Qt::white);
  painter.setFont(CaptionFont());
  // The text box starts at x 24, clear of the bubble, and ends at 88, inside the 90-wide face.
  painter.drawText(QRect(24, 0, 64, 22), Qt::AlignCenter, QStringLiteral("在线客服"));
  return image;
}

StartPage::StartPage(const QString& supportChatAddress, QWidget* parent)
    : QWidget(parent), chatAddress_(QUrl::fromUserInput(supportChatAddress)) {
  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  text_->setPlainText(IntroductionText());
  text_->setGeometry(10, 8, 676, 380);
  text_->setAccessibleName(QStringLiteral("Introduction"));

  link_ = new QToolButton(this);
  link_->setGeometry(10, 396, 90, 22);
  // Drawn at 1, 1.5 and 2 device pixels per pixel; a scaled screen takes the nearest.
  QIcon picture;
  for (qreal ratio : {1.0, 1.5, 2.0}) picture.addPixmap(QPixmap::fromImage(ChatLinkPicture(ratio)));
  link_->setIcon(picture);
  link_->setIconSize(QSize(90, 22));
  link_->setAutoRaise(true);
  link_->setCursor(Qt::PointingHandCursor);
  link_->setToolTip(chatAddress_.toString());
  link_->setAccessibleName(QStringLiteral("SupportChatLink"));
  // The picture is the whole button: no frame or padding from any style sheet.
  link_->setStyleSheet(
      QStringLiteral("QToolButton { border: none; padding: 0px; margin: 0px; "
                     "background: transparent; }"));
  connect(link_, &QToolButton::clicked, this, &StartPage::OpenChat);

  connection_ = new QLabel(this);
  connection_->setGeometry(110, 396, 576, 22);
  connection_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connection_->setToolTip(
      QStringLiteral("密钥从哪里来（在「下载配置」页点「连接设置…」可以更改）"));
  Name(connection_, QStringLiteral("ConnectionSummary"));
}

void StartPage::SetConnectionSummary(const QString& summary) {
  SetValueText(connection_, summary);
}

void StartPage::SetSupportChatAddress(const QString& address) {
  chatAddress_ = QUrl::fromUserInput(address);
  // The tooltip is refreshed as well, so it always names the address a click would open.
  link_->setToolTip(chatAddress_.toString());
}

void StartPage::OpenChat() {
  // opener_ is empty unless SetUrlOpener was called. In both cases the signal carries whether
  // opening succeeded.
  const bool opened = opener_ ? opener_(chatAddress_) : QDesktopServices::openUrl(chatAddress_);
  emit chatLinkActivated(opened);
}

}  // namespace app
