#include "platform/message_boxes.h"

#include "qt_test_main.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace tarvo {
namespace {

class MessageBoxesTest : public testing::Test {
protected:
    void SetUp() override {
        MessageBoxes::clear();
        MessageBoxes::setScripted(false);
    }
    void TearDown() override {
        MessageBoxes::clear();
        MessageBoxes::setScripted(false);
    }
};

TEST_F(MessageBoxesTest, ScriptedAnswersAreTakenInOrderAndEveryBoxIsRecorded) {
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::Yes);
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::No);
    MessageBoxes::setNextInput(QStringLiteral("12"));

    const QString quit = QStringLiteral("你要确认关闭吗？\r\nConfirm To Quit？");
    EXPECT_TRUE(MessageBoxes::question(nullptr, quit));
    MessageBoxes::information(nullptr, QStringLiteral("查询完成"));  // takes no answer
    EXPECT_FALSE(MessageBoxes::question(nullptr, QStringLiteral("确定清空吗？"), QStringLiteral("询问：")));
    EXPECT_FALSE(MessageBoxes::question(nullptr, QStringLiteral("again"))) << "no answer left: No";
    EXPECT_EQ(MessageBoxes::input(nullptr, QStringLiteral("份数"), QStringLiteral("打印")), QStringLiteral("12"));
    EXPECT_EQ(MessageBoxes::input(nullptr, QStringLiteral("份数"), QStringLiteral("打印")), std::nullopt);

    const auto& shown = MessageBoxes::shown();
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0].kind, MessageBoxes::Kind::Question);
    EXPECT_EQ(shown[0].title, QStringLiteral("询问："));
    EXPECT_EQ(shown[0].text, quit) << "recorded exactly as given";
    EXPECT_EQ(shown[1].kind, MessageBoxes::Kind::Information);
    EXPECT_EQ(shown[1].text, QStringLiteral("查询完成"));
    EXPECT_EQ(shown[4].kind, MessageBoxes::Kind::Input);
    EXPECT_EQ(shown[4].title, QStringLiteral("打印"));
}

// Without a script the real dialog appears; clicking its button gives the answer.
TEST_F(MessageBoxesTest, RealQuestionShowsTitleTextAndYesNo) {
    QString title;
    QString text;
    bool hadBothButtons = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        hadBothButtons = box->button(QMessageBox::Yes) != nullptr && box->button(QMessageBox::No) != nullptr;
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(MessageBoxes::question(nullptr, QStringLiteral("确定清空吗？\r\nConfirm To Delete All ？")));
    EXPECT_EQ(title, QStringLiteral("询问："));
    EXPECT_EQ(text, QStringLiteral("确定清空吗？\nConfirm To Delete All ？"));
    EXPECT_TRUE(hadBothButtons);

    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(MessageBoxes::question(nullptr, QStringLiteral("你要确认关闭吗？")));
    EXPECT_TRUE(MessageBoxes::shown().empty()) << "real boxes are not recorded";
}

TEST_F(MessageBoxesTest, RealInputBoxReturnsTypedTextOrNothingWhenCancelled) {
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setTextValue(QStringLiteral("三"));
        dialog->accept();
    });
    EXPECT_EQ(MessageBoxes::input(nullptr, QStringLiteral("份数"), QStringLiteral("打印"), QStringLiteral("1")),
              QStringLiteral("三"));

    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->textValue(), QStringLiteral("1"));
        dialog->reject();
    });
    EXPECT_EQ(MessageBoxes::input(nullptr, QStringLiteral("份数"), QStringLiteral("打印"), QStringLiteral("1")),
              std::nullopt);
}

}  // namespace
}  // namespace tarvo
