/*
 * Drives MessageBoxes in both of its modes: scripted, where queued answers replace the dialogs and
 * each box is recorded, and real, where a timer operates the modal dialog. Mode, queues and record
 * are static, so the fixture resets them around each test. In the real mode the timer must be set
 * before the call that opens the box, because that call blocks until the dialog closes.
 */
#include "platform/message_boxes.h"

#include "qt_test_main.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace tarvo {
namespace {

class MessageBoxesTest : public testing::Test {
protected:
    // Resets before the test as well as after it, so neither state left by earlier code nor the
    // answers queued here reach another test.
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
    // Queuing an answer is enough to switch to scripted mode; setScripted(true) is not called. The
    // mode outlasts the queue: the third question still opens no dialog and returns false.
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::Yes);
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::No);
    MessageBoxes::setNextInput(QStringLiteral("12"));

    const QString quit = QStringLiteral("你要确认关闭吗？\r\nConfirm To Quit？");
    EXPECT_TRUE(MessageBoxes::question(nullptr, quit));
    MessageBoxes::information(nullptr, QStringLiteral("查询完成"));  // takes no answer
    EXPECT_FALSE(MessageBoxes::question(nullptr, QStringLiteral("确定清空吗？"), QStringLiteral("询问：")));
    EXPECT_FALSE(MessageBoxes::question(nullptr, QStringLiteral("again"))) << "no answer left: No";
    EXPECT_EQ(MessageBoxes::input(nullptr, QStringLiteral("份数"), QStringLiteral("打印")), QStringLiteral("12"));
    // Inputs have a queue of their own. Once it is empty the result is nullopt, the same as for a
    // cancelled box.
    EXPECT_EQ(MessageBoxes::input(nullptr, QStringLiteral("份数"), QStringLiteral("打印")), std::nullopt);

    const auto& shown = MessageBoxes::shown();
    // Boxes that found no answer are recorded too: question, information, three questions in all,
    // then two inputs, which puts the first input at index 4.
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0].kind, MessageBoxes::Kind::Question);
    // The first question was given no title, so this is the default one.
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
    // A zero timer fires once an event loop runs, and here that is the loop of the dialog opened
    // by question() below. Title and text are copied because the box is used only while it is
    // open.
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
    // The real box shows CR LF as a single LF, whereas the scripted record keeps the text exactly
    // as given.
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
    // The last argument fills the field in advance, and the typed text replaces it. Whatever was
    // typed comes back as text, even where a number is asked for.
    EXPECT_EQ(MessageBoxes::input(nullptr, QStringLiteral("份数"), QStringLiteral("打印"), QStringLiteral("1")),
              QStringLiteral("三"));

    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->textValue(), QStringLiteral("1"));
        dialog->reject();
    });
    // Cancelling gives nullopt and not the "1" that stood in the field, so a caller can tell the
    // two apart.
    EXPECT_EQ(MessageBoxes::input(nullptr, QStringLiteral("份数"), QStringLiteral("打印"), QStringLiteral("1")),
              std::nullopt);
}

// Texts that come from the service may hold markup; every box shows them as they are.
TEST_F(MessageBoxesTest, EveryBoxShowsItsTextAsPlainText) {
    const QString markup = QStringLiteral("服务ID“<a href='http://x.test/'>9</a>”<b>粗</b>");
    // Must run while a box is open, so the timers below call it. It returns found as well as
    // plain, because plain starts as true and would stay so if no label matched.
    const auto labelsArePlain = [&markup] {
        QWidget* box = QApplication::activeModalWidget();
        bool found = false;
        bool plain = true;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            // Skips other labels of the box, such as the one holding the icon.
            if (!label->text().contains(QStringLiteral("<a href"))) continue;
            found = true;
            // The default format of a QLabel guesses whether a text is rich text and would render
            // these tags.
            plain = plain && label->textFormat() == Qt::PlainText;
            EXPECT_EQ(label->text(), markup);
        }
        EXPECT_TRUE(found);
        EXPECT_TRUE(plain);
        return found && plain;
    };
    // Starts as false, so the check after the box also fails if the timer callback never ran.
    bool informationPlain = false;
    QTimer::singleShot(0, [&] {
        informationPlain = labelsArePlain();
        // Closes the box; without this information() would not return.
        qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->button(QMessageBox::Ok)->click();
    });
    MessageBoxes::information(nullptr, markup, QStringLiteral("提示"), MessageBoxes::Icon::Warning);
    EXPECT_TRUE(informationPlain);

    bool questionPlain = false;
    QTimer::singleShot(0, [&] {
        questionPlain = labelsArePlain();
        qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->button(QMessageBox::No)->click();
    });
    MessageBoxes::question(nullptr, markup);
    EXPECT_TRUE(questionPlain);

    bool inputPlain = false;
    QTimer::singleShot(0, [&] {
        inputPlain = labelsArePlain();
        qobject_cast<QInputDialog*>(QApplication::activeModalWidget())->reject();
    });
    MessageBoxes::input(nullptr, markup, QStringLiteral("打印"));
    EXPECT_TRUE(inputPlain);
}

}  // namespace
}  // namespace tarvo
