/*
 * Saves named Qt controls to an INI file and restores them, one kind of control per call.
 * EditorWindow supplies the controls, and the fixture gives a file path plus two helpers that run
 * all four kinds. A test either fills a window and checks the raw entries, or restores entries
 * into a window and checks its controls. Between windows the values travel only through the
 * IniFile, keyed by section and object name. Exclusion lists are given when saving only; on
 * restoring, a control without an entry keeps its state.
 */
#include "platform/control_state_store.h"

#include "qt_test_main.h"
#include "support/temp_dir.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tarvo {
namespace {

// A window shaped like the print editor: notes, check boxes, a pair of radio buttons in a
// nested panel, combo boxes, plus controls the store must leave alone.
struct EditorWindow {
    // Has to stay the first member: members are initialised in declaration order, and the pointers
    // below take it, or a child of it, as parent. It also owns those controls, so nothing here
    // deletes them.
    QWidget window;
    QLineEdit* note1 = new QLineEdit(&window);
    QPlainTextEdit* note2 = new QPlainTextEdit(&window);
    QTextEdit* shop = new QTextEdit(&window);
    QLineEdit* hint = new QLineEdit(&window);  // excluded
    // The constructor gives it no object name, so there is no key to store it under and it is left
    // out of the count.
    QLineEdit* unnamed = new QLineEdit(&window);
    QLineEdit* password = new QLineEdit(&window);
    // A spin box holds a line edit of its own, which a plain search for line edits would also
    // find.
    QSpinBox* spin = new QSpinBox(&window);
    QCheckBox* clearNote = new QCheckBox(&window);
    QCheckBox* enterPrints = new QCheckBox(&window);  // excluded
    QWidget* panel = new QWidget(&window);
    // The two buttons share the parent panel, so Qt makes them exclusive without a group. They are
    // grandchildren of the window, so finding them takes a search below its direct children.
    QRadioButton* landscape = new QRadioButton(panel);
    QRadioButton* portrait = new QRadioButton(panel);
    QComboBox* fontSize = new QComboBox(&window);
    QComboBox* fonts = new QComboBox(&window);
    QComboBox* printer = new QComboBox(&window);  // excluded
    // A dialog is a window of its own even with a parent, so childEdit is a descendant of the
    // outer window in the object tree but must not be treated as one of its controls.
    QDialog* child = new QDialog(&window);        // another window: not part of this one
    QLineEdit* childEdit = new QLineEdit(child);

    EditorWindow() {
        note1->setObjectName("编辑框_备注1");
        note2->setObjectName("编辑框_备注2");
        shop->setObjectName("编辑框_店名");
        hint->setObjectName("编辑框_操作技巧");
        password->setObjectName("编辑框_key");
        // The echo mode, not the name, marks this box as one whose text is kept out of the file.
        password->setEchoMode(QLineEdit::Password);
        spin->setObjectName("调节框");
        clearNote->setObjectName("选择框_清_备注1");
        enterPrints->setObjectName("选择框_回车打印");
        landscape->setObjectName("单选框_横向");
        portrait->setObjectName("单选框_纵向");
        landscape->setChecked(true);
        fontSize->setObjectName("组合框_字体大小");
        fonts->setObjectName("组合框_字体列表");
        // Being editable, it can show a text that is none of its items. It also holds an inner
        // line edit, which must not add to the edit box count.
        fonts->setEditable(true);
        printer->setObjectName("组合框_打印机名称");
        childEdit->setObjectName("编辑框_验证码");
        auto* layout = new QVBoxLayout(panel);
        layout->addWidget(landscape);
        layout->addWidget(portrait);
    }
};

class ControlStateStoreTest : public testing::Test {
protected:
    test::TempDir dir;
    // Built from dir, so it has to be declared after it.
    std::filesystem::path iniPath = dir / "data.ini";

    // Each kind goes with its own list of names joined by "|". A list may name controls the window
    // does not have, as 编辑框_关于 and 组合框_模板 show.
    void saveAll(const QWidget& window, IniFile& ini) {
        saveControlStates(window, ini, ControlKind::EditBox, "编辑框_操作技巧|编辑框_关于");
        saveControlStates(window, ini, ControlKind::CheckBox, "选择框_回车打印");
        saveControlStates(window, ini, ControlKind::RadioButton, "");
        saveControlStates(window, ini, ControlKind::ComboBox, "组合框_打印机名称|组合框_模板");
    }
    void restoreAll(QWidget& window, const IniFile& ini) {
        for (ControlKind kind : {ControlKind::EditBox, ControlKind::CheckBox, ControlKind::RadioButton,
                                 ControlKind::ComboBox}) {
            restoreControlStates(window, ini, kind);
        }
    }
};

// The return value counts the controls of a kind, not the entries written: hint is excluded and
// the password is not stored, yet both are among the 5.
TEST_F(ControlStateStoreTest, CountsControlsOfEachKindOnTheWindowOnly) {
    EditorWindow editor;
    IniFile ini(iniPath);
    // note1, note2, shop, hint, password; not the unnamed box, the spin box's editor or the dialog.
    EXPECT_EQ(saveControlStates(editor.window, ini, ControlKind::EditBox, "编辑框_操作技巧"), 5);
    EXPECT_EQ(saveControlStates(editor.window, ini, ControlKind::CheckBox, ""), 2);
    EXPECT_EQ(saveControlStates(editor.window, ini, ControlKind::RadioButton, ""), 2);
    EXPECT_EQ(saveControlStates(editor.window, ini, ControlKind::ComboBox, ""), 3);
    EXPECT_EQ(restoreControlStates(editor.window, ini, ControlKind::EditBox), 5);
}

TEST_F(ControlStateStoreTest, WritesTheValueTextsIntoTheirSections) {
    EditorWindow editor;
    editor.note1->setText("说\"好\"");
    // Qt separates lines with a bare LF, while the codec turns only CR LF into a mark. The
    // expected "a><br><b" therefore needs LF widened to CR LF before encoding.
    editor.note2->setPlainText("a\nb");
    editor.shop->setPlainText("店");
    // Given a text so that an empty read below shows the box was skipped, not that it was blank.
    // The password box is filled for the same reason.
    editor.hint->setText("tips");
    editor.password->setText("secret-key");
    editor.clearNote->setChecked(true);
    editor.fontSize->addItem("8", 0);
    editor.fontSize->addItem("9", 0);
    editor.fontSize->setCurrentIndex(0);
    // The first item added to an empty combo box becomes the current one, so there would be
    // something to store if the box were not excluded.
    editor.printer->addItem("LabelPDF");

    IniFile ini(iniPath);
    saveAll(editor.window, ini);

    EXPECT_EQ(ini.read("编辑框", "编辑框_备注1"), "说#引号好#引号");
    EXPECT_EQ(ini.read("编辑框", "编辑框_备注2"), "a><br><b");
    EXPECT_EQ(ini.read("编辑框", "编辑框_店名"), "店");
    EXPECT_EQ(ini.read("编辑框", "编辑框_操作技巧"), "") << "excluded";
    EXPECT_EQ(ini.read("编辑框", "编辑框_key"), "") << "password fields never reach the file";
    EXPECT_EQ(ini.read("编辑框", "编辑框_验证码"), "") << "belongs to another window";
    EXPECT_EQ(ini.read("选择框", "选择框_清_备注1"), "真");
    EXPECT_EQ(ini.read("选择框", "选择框_回车打印"), "");
    EXPECT_EQ(ini.read("单选框", "单选框_横向"), "真");
    EXPECT_EQ(ini.read("单选框", "单选框_纵向"), "假");
    // Reads as entry "8" with data 0, entry "9" with data 0, then a last piece with current index
    // 0 and current text "8".
    EXPECT_EQ(ini.read("组合框", "组合框_字体大小"), "8<|>0<||>9<|>0<||>0<|>8");
    EXPECT_EQ(ini.read("组合框", "组合框_字体列表"), "-1<|>");
    EXPECT_EQ(ini.read("组合框", "组合框_打印机名称"), "");
}

TEST_F(ControlStateStoreTest, RestoresWhatWasSaved) {
    IniFile ini(iniPath);
    {
        // Lives in a block of its own, so the first window is gone before the second one is built.
        EditorWindow editor;
        editor.note1->setText("a\"b");
        editor.note2->setPlainText("line 1\nline 2");
        editor.shop->setPlainText("x\ny");
        editor.clearNote->setChecked(true);
        // Also unchecks landscape, the reverse of what a new EditorWindow starts with, so
        // restoring has to change both buttons.
        editor.portrait->setChecked(true);
        // Gives the items data 80, 90 and 100, so item 1 must come back as "9" with 90.
        for (int size : {8, 9, 10}) editor.fontSize->addItem(QString::number(size), size * 10);
        editor.fontSize->setCurrentIndex(2);
        editor.fonts->addItem("微软雅黑", 1);
        editor.fonts->setEditText("自定义字体");
        saveAll(editor.window, ini);
    }
    EditorWindow fresh;
    restoreAll(fresh.window, ini);
    EXPECT_EQ(fresh.note1->text(), QStringLiteral("a\"b"));
    EXPECT_EQ(fresh.note2->toPlainText(), QStringLiteral("line 1\nline 2"));
    EXPECT_EQ(fresh.shop->toPlainText(), QStringLiteral("x\ny"));
    EXPECT_TRUE(fresh.clearNote->isChecked());
    EXPECT_TRUE(fresh.portrait->isChecked());
    EXPECT_FALSE(fresh.landscape->isChecked());
    ASSERT_EQ(fresh.fontSize->count(), 3);
    EXPECT_EQ(fresh.fontSize->itemText(1), QStringLiteral("9"));
    EXPECT_EQ(fresh.fontSize->itemData(1).toInt(), 90);
    EXPECT_EQ(fresh.fontSize->currentIndex(), 2);
    EXPECT_EQ(fresh.fontSize->currentText(), QStringLiteral("10"));
    ASSERT_EQ(fresh.fonts->count(), 1);
    // The stored index points at 微软雅黑, so the typed text survives only if it is applied after the
    // index. It does not become an item either: the count stays 1.
    EXPECT_EQ(fresh.fonts->currentText(), QStringLiteral("自定义字体"));
}

TEST_F(ControlStateStoreTest, ValuesWrittenByHandFollowTheReadingRules) {
    IniFile ini(iniPath);
    ini.write("编辑框", "编辑框_备注1", "");          // empty: box keeps its text
    ini.write("编辑框", "编辑框_备注2", "a><br><b");
    ini.write("选择框", "选择框_清_备注1", "1");        // anything but 假 checks
    // Qt ignores setChecked(false) on the checked button of an exclusive set, so exclusivity has
    // to be off while this value is applied. Portrait has no entry and stays unchecked, which
    // leaves both buttons off.
    ini.write("单选框", "单选框_横向", "假");           // unchecks even the checked button of the pair
    ini.write("组合框", "组合框_字体大小", "-1<|>");    // empty list, nothing selected
    // Two entries, 宋体 with data "abc" read as 0 and 黑体 with data 7; then index "zz" read as 0 and
    // current text 宋体.
    ini.write("组合框", "组合框_字体列表", "宋体<|>abc<||>黑体<|>7<||>zz<|>宋体");

    EditorWindow editor;
    editor.note1->setText("kept");
    editor.enterPrints->setChecked(true);  // no entry: unchanged
    // Must disappear: restoring replaces the item list and does not add to it.
    editor.fontSize->addItem("old");
    restoreAll(editor.window, ini);

    EXPECT_EQ(editor.note1->text(), QStringLiteral("kept"));
    EXPECT_EQ(editor.note2->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_TRUE(editor.clearNote->isChecked());
    EXPECT_TRUE(editor.enterPrints->isChecked());
    EXPECT_FALSE(editor.landscape->isChecked());
    EXPECT_FALSE(editor.portrait->isChecked());
    EXPECT_EQ(editor.fontSize->count(), 0);
    EXPECT_EQ(editor.fontSize->currentIndex(), -1);
    EXPECT_EQ(editor.fontSize->currentText(), QString());
    ASSERT_EQ(editor.fonts->count(), 2);
    EXPECT_EQ(editor.fonts->itemData(0).toInt(), 0) << "a data value that is no number reads as 0";
    EXPECT_EQ(editor.fonts->itemData(1).toInt(), 7);
    EXPECT_EQ(editor.fonts->currentIndex(), 0) << "an index that is no number reads as 0";
}

// Here a QButtonGroup keeps the buttons exclusive. The last check makes sure the group is
// exclusive again after the values were applied.
TEST_F(ControlStateStoreTest, ExclusiveButtonGroupsCanBeRestored) {
    QWidget window;
    auto* a = new QRadioButton(&window);
    auto* b = new QRadioButton(&window);
    a->setObjectName("单选框_序列号");
    b->setObjectName("单选框_imei");
    QButtonGroup group;
    group.addButton(a);
    group.addButton(b);
    a->setChecked(true);

    IniFile ini(iniPath);
    ini.write("单选框", "单选框_序列号", "假");
    ini.write("单选框", "单选框_imei", "真");
    EXPECT_EQ(restoreControlStates(window, ini, ControlKind::RadioButton), 2);
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(group.exclusive());
}

// With no file each entry counts as absent, so the controls keep their values, and reading must
// not create the file.
TEST_F(ControlStateStoreTest, MissingFileChangesNothing) {
    EditorWindow editor;
    editor.note1->setText("designed");
    editor.fontSize->addItem("12");
    IniFile ini(dir / "missing.ini");
    restoreAll(editor.window, ini);
    EXPECT_EQ(editor.note1->text(), QStringLiteral("designed"));
    EXPECT_EQ(editor.fontSize->count(), 1);
    EXPECT_TRUE(editor.landscape->isChecked());
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.ini"));
}

// A given path comes back as it is, not joined to the folder. For an empty one the data folder is
// created as well, so the file can be written straight away.
TEST_F(ControlStateStoreTest, EmptyFileNameMeansSetsoftIniInTheDataFolder) {
    EXPECT_EQ(controlStateFile("x/y.ini", dir.path()), std::filesystem::path("x/y.ini"));
    const auto file = controlStateFile({}, dir.path());
    EXPECT_EQ(file, dir.path() / "data" / "setsoft.ini");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "data"));
}

}  // namespace
}  // namespace tarvo
