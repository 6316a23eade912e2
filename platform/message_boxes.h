#pragma once
// Every message box, confirmation and input box of the program goes through here, so that tests
// can answer them. In scripted mode nothing is shown: each box takes the next queued answer (or
// a default when the queue is empty) and is recorded with its kind, title and text. Texts are
// always shown as plain text (a service id or a server message is never taken as HTML).
#include <QString>
#include <QWidget>

#include <deque>
#include <optional>
#include <vector>

namespace tarvo {

class MessageBoxes {
public:
    enum class Answer { Ok, Yes, No, Cancel };
    enum class Icon { None, Information, Warning, Question };
    enum class Kind { Information, Question, Input };

    struct Shown {
        Kind kind;
        QString title;
        QString text;
    };

    // A message with a single OK button.
    static void information(QWidget* parent, const QString& text, const QString& title = QString(),
                            Icon icon = Icon::None);
    // Yes / No confirmation titled "询问：" unless told otherwise; true only for Yes.
    static bool question(QWidget* parent, const QString& text, const QString& title = QStringLiteral("询问："));
    // A line of text; nullopt when the user cancelled.
    static std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& title,
                                        const QString& initial = QString());

    // Test hooks. In scripted mode boxes are recorded and answered without being shown; an
    // information box takes no answer, a question takes the next Answer (No when none is
    // queued), an input box the next queued text (cancelled when none). Queueing an answer
    // turns scripted mode on.
    static void setScripted(bool scripted);
    static bool scripted();
    static void setNextAnswer(Answer answer);
    static void setNextInput(std::optional<QString> text);
    static const std::vector<Shown>& shown();
    static void clear();  // forgets queued answers and recorded boxes
};

}  // namespace tarvo
