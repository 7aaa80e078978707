/*
 * Builds the 开始 page with fixed geometry: a read-only introduction text and a flat 在线客服 button
 * that opens the support chat address with the desktop's default handler.
 */
#include "app/StartPage.h"

#include <QDesktopServices>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include "app/Accessible.h"

namespace app {

StartPage::StartPage(QWidget* parent) : QWidget(parent) {
  auto* text = new QPlainTextEdit(this);
  text->setGeometry(7, 5, 687, 420);
  text->setReadOnly(true);
  text->setPlainText(QStringLiteral(
      "欢迎使用 Quillark！\n\n"
      "本工具把批发网站上的宝贝复制成淘宝助理可以导入的数据包：标题、价格、属性、"
      "销售属性、描述和主图都会一起保存。\n\n"
      "使用只需两步：\n"
      "  1、在上方选择“单个采集”、“列表采集”或“店铺采集”，输入宝贝、分类或店铺的地址，"
      "点“添加到列表”。宝贝会出现在列表里，可以删除、清空、导出和导入。\n"
      "  2、在“保存路径”中选好数据包文件，点“生成数据包”。主图保存在数据包旁边与它同名的"
      "文件夹中；在“下载配置”里还可以选择下载描述图片。\n\n"
      "请只复制您有权使用的宝贝资料，并遵守各网站的使用规则。"));
  Name(text, QStringLiteral("IntroductionText"));

  auto* chat = new QPushButton(QStringLiteral("在线客服"), this);
  chat->setGeometry(600, 432, 90, 22);
  chat->setFlat(true);
  Name(chat, QStringLiteral("SupportChatLink"));
  // The address is read at click time, so SetSupportChatAddress may come after construction; while
  // it is empty a click does nothing.
  connect(chat, &QPushButton::clicked, this, [this] {
    if (!supportChat_.isEmpty()) QDesktopServices::openUrl(QUrl(supportChat_));
  });
}

}  // namespace app
