#pragma once
// The controls of the print editor window "打印编辑窗口", named as data.ini keys and the rest of
// the program know them. PrintEditorWindow owns them; buildPrintEditorControls lays them out
// (the window is designed for 1054 x 689 and stays usable when made smaller: the design
// surface scrolls).
#include <QString>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace tarvo {

class ClickableLabel;
class LabelDesignSurface;
class LabelRuler;

struct PrintEditorControls {
    QTabWidget* outerTabs = nullptr;         // 高级选择夹1: "首页", "模板设计"
    QTabWidget* innerTabs = nullptr;         // 高级选择夹3: "预览", "编辑模板"
    QGroupBox* previewGroup = nullptr;       // 分组框_标签预览
    QScrollArea* previewArea = nullptr;      // scrolls the preview when zoomed past its room
    QLabel* preview = nullptr;               // 画板_标签预览: the label painted at the printer's dots
    QPushButton* refreshPreview = nullptr;   // 按钮_预览 "刷新预览"
    QPushButton* zoomFit = nullptr;          // "适合": the whole label in the preview's room
    QPushButton* zoomActual = nullptr;       // "100%": the label at its size on the screen
    QPushButton* zoomIn = nullptr;           // "放大"
    QPushButton* zoomOut = nullptr;          // "缩小"
    QLabel* zoomText = nullptr;              // the zoom as a percentage
    QStatusBar* statusBar = nullptr;         // 状态条1
    QLabel* readout = nullptr;               // its part 0
    QPushButton* resetCodes = nullptr;       // 按钮_条码复位 "条码复位"
    QPushButton* designFit = nullptr;        // the design surface's zoom: "适合" (the label in view),
    QPushButton* designActual = nullptr;     // "100%", "放大", "缩小"
    QPushButton* designIn = nullptr;
    QPushButton* designOut = nullptr;
    QPushButton* saveTemplate = nullptr;     // 按钮_保存模板 "保存模板"
    QTableWidget* configGrid = nullptr;      // 高级表格_配置
    QScrollArea* surfaceArea = nullptr;      // scrolls the rulers and the surface together
    LabelRuler* topRuler = nullptr;          // 画板_上标尺
    LabelRuler* leftRuler = nullptr;         // 画板_左标尺
    LabelDesignSurface* surface = nullptr;   // 画板_模板编辑
    QTabWidget* propertyTabs = nullptr;      // 高级选择夹5: "空白", "标签", "条形码", "二维码"
    QCheckBox* showTitle = nullptr;          // 选择框_显示标题
    QComboBox* fontList = nullptr;           // 组合框_字体列表
    QComboBox* fontSize = nullptr;           // 组合框_字体大小
    QPushButton* bold = nullptr;             // 超级按钮_加粗 "B" (checkable)
    QLineEdit* barcodeContent = nullptr;     // 编辑框_条形码内容
    QCheckBox* barcodeText = nullptr;        // 选择框_条码文字: the readable line under the bars
    QLineEdit* qrContent = nullptr;          // 编辑框_二维码内容
    QPushButton* qrSymbol = nullptr;         // 按钮_二维码符号 "符号": appends ","

    QComboBox* printer = nullptr;            // 组合框_打印机名称
    QLineEdit* labelWidth = nullptr;         // 编辑框_标签宽度
    QLineEdit* labelHeight = nullptr;        // 编辑框_标签高度
    QLabel* sizeMessage = nullptr;           // says what is wrong with the size as it is typed
    QLineEdit* offsetX = nullptr;            // 编辑框_左右偏移
    QLineEdit* offsetY = nullptr;            // 编辑框_上下偏移
    QPushButton* offsetRight = nullptr;      // 按钮_偏移_右 "→"
    QPushButton* offsetLeft = nullptr;       // 按钮_偏移_左 "←"
    QPushButton* offsetDown = nullptr;       // 按钮_偏移_下 "↓"
    QPushButton* offsetUp = nullptr;         // 按钮_偏移_上 "↑"
    QRadioButton* portrait = nullptr;        // 单选框_纵向 "纵向"
    QRadioButton* landscape = nullptr;       // 单选框_横向 "横向"
    QComboBox* templates = nullptr;          // 组合框_模板
    QLineEdit* defaultTemplate = nullptr;    // 编辑框_默认模板 (hidden; remembers the template)
    QLabel* editModeHint = nullptr;          // 标签1 "编辑模式开启添加删除"
    QPushButton* addTemplate = nullptr;      // 按钮_添加模板 "新建模板"
    QPushButton* deleteTemplate = nullptr;   // 按钮_删除模板 "删除模板"
    QPushButton* editMode = nullptr;         // 按钮_编辑展示 "编辑模板" / "信息展示"
    QPushButton* print = nullptr;            // 按钮_打印 "打印标签"
    QTabWidget* notesTabs = nullptr;         // 高级选择夹4: notes and price / fixed texts
    std::array<QLineEdit*, 5> notes{};       // 编辑框_备注1 … 编辑框_备注5
    QLineEdit* price = nullptr;              // 编辑框_价格
    std::array<QCheckBox*, 5> clearNotes{};  // 选择框_清_备注1 … 选择框_清_备注5 "清"
    QCheckBox* clearPrice = nullptr;         // 选择框_清_价格 "清"
    QLineEdit* shopName = nullptr;           // 编辑框_店名
    QLineEdit* slogan = nullptr;             // 编辑框_标语
    QLineEdit* other = nullptr;              // 编辑框_其他
    ClickableLabel* toFixedPage = nullptr;   // 标签15 "其他固定标签"
    ClickableLabel* toNotesPage = nullptr;   // 标签19 "备注信息"
    QPushButton* close = nullptr;            // 按钮1 "关闭"
};

inline constexpr int kEditorWidth = 1054;
inline constexpr int kEditorHeight = 689;
inline constexpr const char* kEditModeCaption = "编辑模板";
inline constexpr const char* kInfoModeCaption = "信息展示";
inline constexpr const char* kItemTooltip = "标签是可以按上下左右进行微调位置哦！";
inline constexpr const char* kBarcodeTooltip = "条形码的高度越高越清晰！";
inline constexpr const char* kQrTooltip = "如果内容多扫不出来请适当放大";

// Creates every control on the window, in its layout.
PrintEditorControls buildPrintEditorControls(QWidget& window);

}  // namespace tarvo
