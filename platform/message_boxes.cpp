/*
 * Shows modal Qt boxes or, in scripted mode, records each request and answers it from a queue
 * without opening anything. One script state, shared by the whole process, holds the mode, the
 * queued answers and texts, and the record. Tests queue answers before the code under test asks,
 * then read the record. Since the state outlives each test, clear it between them.
 */
#include "platform/message_boxes.h"

#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

namespace tarvo {

namespace {

struct Script {
    bool scripted = false;
    std::deque<MessageBoxes::Answer> answers;
    std::deque<std::optional<QString>> inputs;
    std::vector<MessageBoxes::Shown> shown;
};

Script& script() {
    // Created on first use and kept until the program ends.
    static Script instance;
    return instance;
}

// Texts keep CR LF line ends inside the program; a label wants plain line feeds.
QString forDisplay(const QString& text) {
    QString display = text;
    display.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return display;
}

QMessageBox::Icon toQtIcon(MessageBoxes::Icon icon) {
    switch (icon) {
        case MessageBoxes::Icon::Information: return QMessageBox::Information;
        case MessageBoxes::Icon::Warning: return QMessageBox::Warning;
        case MessageBoxes::Icon::Question: return QMessageBox::Question;
        case MessageBoxes::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void MessageBoxes::information(QWidget* parent, const QString& text, const QString& title, Icon icon) {
    Script& s = script();
    if (s.scripted) {
        // Records the text as passed, before forDisplay, so a test sees CR LF line ends unchanged.
        s.shown.push_back({Kind::Information, title, text});
        return;
    }
    QMessageBox box(toQtIcon(icon), title, forDisplay(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // texts from the service may look like HTML: never rich text
    box.exec();
}

bool MessageBoxes::question(QWidget* parent, const QString& text, const QString& title) {
    Script& s = script();
    if (s.scripted) {
        s.shown.push_back({Kind::Question, title, text});
        Answer answer = Answer::No;
        if (!s.answers.empty()) {
            answer = s.answers.front();
            s.answers.pop_front();
        }
        // A queued Ok or Cancel counts as not confirmed, like No.
        return answer == Answer::Yes;
    }
    QMessageBox box(QMessageBox::Question, title, forDisplay(text), QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    // Pressing Enter without choosing a button therefore does not confirm.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> MessageBoxes::input(QWidget* parent, const QString& prompt, const QString& title,
                                           const QString& initial) {
    Script& s = script();
    if (s.scripted) {
        s.shown.push_back({Kind::Input, title, prompt});
        std::optional<QString> text;
        if (!s.inputs.empty()) {
            // A queued nullopt plays a cancelled box, whereas a queued empty string is an accepted
            // empty text.
            text = s.inputs.front();
            s.inputs.pop_front();
        }
        return text;
    }
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(forDisplay(prompt));
    dialog.setTextValue(initial);
    // QInputDialog has no text format setting of its own, so its labels are looked up among the
    // children and switched before the dialog is shown.
    for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

// Changes the mode only; queued answers and recorded boxes stay.
void MessageBoxes::setScripted(bool scripted) { script().scripted = scripted; }
bool MessageBoxes::scripted() { return script().scripted; }
void MessageBoxes::setNextAnswer(Answer answer) {
    script().scripted = true;
    script().answers.push_back(answer);
}

void MessageBoxes::setNextInput(std::optional<QString> text) {
    script().scripted = true;
    script().inputs.push_back(std::move(text));
}
// Refers to the live record: later boxes add to it and clear() empties it, so copy it to keep a
// snapshot.
const std::vector<MessageBoxes::Shown>& MessageBoxes::shown() { return script().shown; }

// Leaves scripted mode as it is, so later boxes still do not open and get the default answers.
void MessageBoxes::clear() {
    Script& s = script();
    s.answers.clear();
    s.inputs.clear();
    s.shown.clear();
}

}  // namespace tarvo
