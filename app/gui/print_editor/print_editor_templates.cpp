// The print editor's templates (list, load, save, create, delete), edit mode and the saved
// settings of its controls.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "app/gui/print_editor/label_design_surface.h"
#include "app/gui/print_editor/print_editor_window.h"
#include "labels/label_template.h"
#include "platform/control_state_store.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"

namespace tarvo {

// Keeps the editor's current label layout in step with the template files and the window's
// controls with the ini file. Both listing at start and choosing, creating or deleting a template
// end in loadTemplate, which fills layout_, the grid, the content boxes, the codes and the
// preview. It is called explicitly because the combo's textActivated signal comes only from the
// user, not from setCurrentIndex or setCurrentText. A failed save, create or delete shows its
// error text and leaves the combo and the layout as they were.
void PrintEditorWindow::listTemplates() {
    // Listed in one go: no window event is handled in the middle of filling the list.
    std::vector<std::string> names = tarvo::listTemplates(files_.templateFolder());
    std::string remembered = c_.defaultTemplate->text().toStdString();
    if (names.empty() && writeStarterTemplates(files_.templateFolder())) {
        // A first start: 默认模板 and a ready example, which is the one selected.
        names = tarvo::listTemplates(files_.templateFolder());
        remembered = kExampleTemplateName;
    }
    const std::string chosen = chooseTemplate(names, remembered);
    c_.templates->clear();
    for (const std::string& name : names) c_.templates->addItem(toQString(name));
    c_.templates->setCurrentIndex(c_.templates->findText(toQString(chosen)));
    loadTemplate(c_.templates->currentText());
}

// The items and grid rows must already exist, as setGridShown writes into the row of each item.
// The codes are refreshed by hand as well: setText emits nothing when the text is unchanged, and
// in the constructor the boxes are not connected yet.
void PrintEditorWindow::loadTemplate(const QString& name) {
    tarvo::loadTemplate(files_.templateFolder(), name.toStdString(), layout_);
    for (std::size_t i = 0; i < layout_.items.size(); ++i) {
        measure(layout_.items[i]);
        setGridShown(i);
    }
    c_.barcodeContent->setText(toQString(layout_.barcodeContent));
    c_.qrContent->setText(toQString(layout_.qrContent));
    c_.barcodeText->setChecked(layout_.barcodeText);
    refreshBarcode();
    refreshQr();
    undo_.clear();  // another template: the changes of the last one are not undone into it
    refreshAll();
}

void PrintEditorWindow::saveTemplatePressed() {
    const std::string name = c_.templates->currentText().toStdString();
    std::string error;
    if (!saveTemplate(files_.templateFolder(), name, layout_, &error)) {
        MessageBoxes::information(this, toQString(error));
        return;
    }
    MessageBoxes::information(this, toQString(templateSavedMessage(name)));
}

void PrintEditorWindow::createTemplatePressed() {
    const std::optional<QString> typed =
        MessageBoxes::input(this, toQString(kNewTemplatePrompt), toQString(kNewTemplateTitle));
    if (!typed) return;
    std::vector<std::string> existing;
    // The names come from the combo rather than from the folder, so it must list every template by
    // now.
    for (int i = 0; i < c_.templates->count(); ++i) existing.push_back(c_.templates->itemText(i).toStdString());
    std::string error;
    if (!createTemplate(files_.templateFolder(), typed->toStdString(), existing, layout_, &error)) {
        MessageBoxes::information(this, toQString(error));
        return;
    }
    c_.templates->addItem(*typed);
    c_.templates->setCurrentText(*typed);
    loadTemplate(*typed);
    refreshBarcode();
    refreshPreview();
}

void PrintEditorWindow::deleteTemplatePressed() {
    const QString name = c_.templates->currentText();
    std::string error;
    if (!deleteTemplate(files_.templateFolder(), name.toStdString(),
                        static_cast<std::size_t>(c_.templates->count()), &error)) {
        MessageBoxes::information(this, toQString(error));
        return;
    }
    // The entry goes only after the file was deleted. The first remaining template is then
    // selected and loaded, so layout_ does not keep the deleted one's design.
    c_.templates->removeItem(c_.templates->currentIndex());
    c_.templates->setCurrentIndex(0);
    loadTemplate(c_.templates->currentText());
}

// The button's caption is the only record of the mode, and it names the mode a press leads to.
// While it reads kEditModeCaption, a press opens page 1, shows the add and delete buttons and
// turns the caption into kInfoModeCaption; the next press reverses all of it.
void PrintEditorWindow::toggleEditMode() {
    const bool toEdit = c_.editMode->text() == QString::fromUtf8(kEditModeCaption);
    c_.innerTabs->setCurrentIndex(toEdit ? 1 : 0);
    c_.editMode->setText(QString::fromUtf8(toEdit ? kInfoModeCaption : kEditModeCaption));
    c_.editModeHint->setVisible(!toEdit);
    c_.addTemplate->setVisible(toEdit);
    c_.deleteTemplate->setVisible(toEdit);
}

void PrintEditorWindow::restoreSettings() {
    for (ControlKind kind :
         {ControlKind::EditBox, ControlKind::CheckBox, ControlKind::RadioButton, ControlKind::ComboBox}) {
        restoreControlStates(*this, dataIni_, kind);
    }
}

void PrintEditorWindow::saveSettings() {
    // Must come before the states are saved: listTemplates reads this text at the next start to
    // choose the template.
    c_.defaultTemplate->setText(c_.templates->currentText());
    IniFile& ini = dataIni_;
    saveControlStates(*this, ini, ControlKind::EditBox, kEditorEditBoxExclusions);
    saveControlStates(*this, ini, ControlKind::CheckBox, kEditorCheckBoxExclusions);
    saveControlStates(*this, ini, ControlKind::RadioButton, kEditorRadioExclusions);
    saveControlStates(*this, ini, ControlKind::ComboBox, kEditorComboExclusions);
}

void PrintEditorWindow::closePressed() {
    saveSettings();
    hide();
}

}  // namespace tarvo
