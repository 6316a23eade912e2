/*
 * Walks a window's widget tree and copies control values to or from an INI file, one kind of
 * control per call. Saving and restoring share the same walk, section names and object-name keys,
 * so an entry finds its control again as long as its name and kind stay the same. Values pass
 * through the codec as UTF-8 with CR LF line ends, while the widgets work with QString and line
 * feeds. Callers handle all four kinds by calling once for each.
 */
#include "platform/control_state_store.h"

#include "platform/control_state_codec.h"
#include "platform/qt_text.h"

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>

#include <functional>

namespace tarvo {

namespace {

bool isKind(const QWidget* widget, ControlKind kind) {
    switch (kind) {
        case ControlKind::EditBox:
            if (qobject_cast<const QLineEdit*>(widget) != nullptr) {
                // The line editors inside combo and spin boxes belong to those controls.
                const QWidget* parent = widget->parentWidget();
                return qobject_cast<const QComboBox*>(parent) == nullptr &&
                       qobject_cast<const QAbstractSpinBox*>(parent) == nullptr;
            }
            // QPlainTextEdit does not derive from QTextEdit, so both need their own test.
            return qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
                   qobject_cast<const QTextEdit*>(widget) != nullptr;
        case ControlKind::CheckBox: return qobject_cast<const QCheckBox*>(widget) != nullptr;
        case ControlKind::RadioButton: return qobject_cast<const QRadioButton*>(widget) != nullptr;
        case ControlKind::ComboBox: return qobject_cast<const QComboBox*>(widget) != nullptr;
    }
    return false;
}

// Visits the named controls of one kind on the window, not descending into child windows.
void forEachControl(const QWidget& window, ControlKind kind, const std::function<void(QWidget&)>& visit) {
    // A std::function rather than a plain lambda, because the walk calls itself by name for nested
    // containers.
    std::function<void(const QWidget&)> walk = [&](const QWidget& parent) {
        for (QObject* child : parent.children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            // Skipping before the recursive call leaves out the child window's whole subtree, not
            // just the window itself.
            if (widget == nullptr || widget->isWindow()) continue;
            const QString name = widget->objectName();
            // Names starting with "qt_" are those Qt gives its internal widgets. Widgets that fail
            // this test are still walked below, so a named control inside an unnamed frame is
            // found.
            if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && isKind(widget, kind)) visit(*widget);
            walk(*widget);
        }
    };
    walk(window);
}

// Edit controls hold line feeds; the file keeps CR LF line ends.
std::string editText(const QWidget& widget) {
    QString text;
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget)) {
        text = line->text();
    } else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget)) {
        text = plain->toPlainText();
    } else if (const auto* rich = qobject_cast<const QTextEdit*>(&widget)) {
        text = rich->toPlainText();
    }
    // Reducing to line feeds first keeps an existing CR LF from turning into CR CR LF in the next
    // step.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return toUtf8(text);
}

void setEditText(QWidget& widget, const std::string& value) {
    QString text = toQString(value);
    // A line editor takes the text as decoded; only the multi-line editors below get line feeds.
    if (auto* line = qobject_cast<QLineEdit*>(&widget)) {
        line->setText(text);
        return;
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (auto* plain = qobject_cast<QPlainTextEdit*>(&widget)) {
        plain->setPlainText(text);
    } else if (auto* rich = qobject_cast<QTextEdit*>(&widget)) {
        rich->setPlainText(text);
    }
}

ComboState comboState(const QComboBox& combo) {
    ComboState state;
    for (int i = 0; i < combo.count(); ++i) {
        state.entries.push_back({toUtf8(combo.itemText(i)), combo.itemData(i).toInt()});
    }
    state.currentIndex = combo.currentIndex();
    state.currentText = toUtf8(combo.currentText());
    return state;
}

void setComboState(QComboBox& combo, const ComboState& state) {
    combo.clear();
    for (const ComboEntry& entry : state.entries) combo.addItem(toQString(entry.text), entry.data);
    // An index outside the new list selects nothing: with three items, 2 is kept while 3 becomes
    // -1.
    combo.setCurrentIndex(state.currentIndex >= 0 && state.currentIndex < combo.count() ? state.currentIndex : -1);
    // Has to follow setCurrentIndex, which replaces the edit text with the selected item's text.
    // The typed text may match no item, so it is stored separately from the index.
    if (combo.isEditable()) combo.setEditText(toQString(state.currentText));
}

std::string valueOf(const QWidget& widget, ControlKind kind) {
    switch (kind) {
        case ControlKind::EditBox: return encodeEditText(editText(widget));
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
            // The cast relies on isKind having accepted the widget: check boxes and radio buttons
            // both derive from QAbstractButton.
            return encodeCheckState(static_cast<const QAbstractButton&>(widget).isChecked());
        case ControlKind::ComboBox: return encodeComboState(comboState(static_cast<const QComboBox&>(widget)));
    }
    return {};
}

// Unchecking the checked button of an exclusive group needs the exclusivity lifted for a moment.
void setButtonChecked(QAbstractButton& button, bool checked) {
    // Checking a button, or unchecking one that is already off, works under exclusivity and takes
    // the short way.
    if (checked || !button.isChecked()) {
        button.setChecked(checked);
        return;
    }
    QButtonGroup* group = button.group();
    // Exclusivity can come from a button group or from autoExclusive among siblings. Both are
    // lifted, since either would refuse to uncheck the last checked button, and both return to
    // their earlier setting afterwards.
    const bool groupExclusive = group != nullptr && group->exclusive();
    const bool autoExclusive = button.autoExclusive();
    if (groupExclusive) group->setExclusive(false);
    button.setAutoExclusive(false);
    button.setChecked(false);
    button.setAutoExclusive(autoExclusive);
    if (groupExclusive) group->setExclusive(true);
}

// Password fields are never written to a settings file.
bool holdsSecret(const QWidget& widget) {
    const auto* line = qobject_cast<const QLineEdit*>(&widget);
    // Any echo mode other than Normal counts, so NoEcho and PasswordEchoOnEdit fields are left out
    // as well.
    return line != nullptr && line->echoMode() != QLineEdit::Normal;
}

void restoreValue(QWidget& widget, ControlKind kind, const std::string& value) {
    switch (kind) {
        case ControlKind::EditBox:
            // An empty value is not applied, so a box that was saved empty keeps whatever text it
            // holds when restoring.
            if (!value.empty()) setEditText(widget, decodeEditText(value));
            return;
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
            if (const auto checked = decodeCheckState(value)) setButtonChecked(static_cast<QAbstractButton&>(widget), *checked);
            return;
        case ControlKind::ComboBox:
            if (const auto state = decodeComboState(value)) setComboState(static_cast<QComboBox&>(widget), *state);
            return;
    }
}

}  // namespace

std::string_view controlSection(ControlKind kind) {
    switch (kind) {
        case ControlKind::EditBox: return "编辑框";
        case ControlKind::CheckBox: return "选择框";
        case ControlKind::RadioButton: return "单选框";
        case ControlKind::ComboBox: return "组合框";
    }
    return {};
}

int saveControlStates(const QWidget& window, IniFile& file, ControlKind kind, std::string_view exclusions) {
    int found = 0;
    forEachControl(window, kind, [&](QWidget& widget) {
        // Counted before the tests below, so password fields are part of the result too, although
        // nothing is written for them.
        ++found;
        const std::string name = toUtf8(widget.objectName());
        if (isExcludedName(name, exclusions) || holdsSecret(widget)) return;
        file.write(controlSection(kind), name, valueOf(widget, kind));
    });
    return found;
}

// Takes no exclusion list: what matters is whether the file holds a value under the control's
// name. Controls are set in tree order, and their change signals are not blocked, so connected
// slots run during the restore.
int restoreControlStates(QWidget& window, const IniFile& file, ControlKind kind) {
    int found = 0;
    forEachControl(window, kind, [&](QWidget& widget) {
        ++found;
        restoreValue(widget, kind, file.read(controlSection(kind), toUtf8(widget.objectName())));
    });
    return found;
}

std::filesystem::path controlStateFile(const std::filesystem::path& requested,
                                       const std::filesystem::path& programFolder) {
    if (!requested.empty()) return requested;
    const std::filesystem::path folder = programFolder / "data";
    std::error_code error;
    // The overload with an error code does not throw; the path is returned whether or not the
    // folder could be created.
    std::filesystem::create_directories(folder, error);
    return folder / "setsoft.ini";
}

}  // namespace tarvo
