/*
 * Builds the whole main window in code: the two file grids and the output folder row on the left,
 * the fixed-size preview frame, and a column of operation buttons. Below them come a mode combo
 * and a nine-page tab control, then a status bar and a one-second timer. Each builder takes FPub
 * by reference and fills its member pointers through make, so every control is owned by its parent
 * widget. Many controls start disabled or hidden and are left for the window's handlers to switch.
 * The media player and its video widget are made only on the first call to FPub::Player.
 */
#include "app/fpub.h"
#include "app/utf8_text.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "app/back_color.h"

// The main window as designed: the two media lists with the preview and the
// operation buttons on top, the option pages below. Every control keeps the
// name the window code uses and the same objectName; combos hold their
// designed items and no selection (start-up chooses), so filling them here
// runs no handler.

namespace {

// Creates the control under the given parent, stores it in the member the caller passes, and names
// it. Returning the pointer lets the caller chain a first setter onto the call.
template <typename T>
T *make(T *&slot, const char *name, QWidget *parent)
{
    slot = new T(parent);
    slot->setObjectName(QString::fromLatin1(name));
    return slot;
}

QLabel *text(const char *s, QWidget *parent)
{
    auto *l = new QLabel(u8(s), parent);
    // With a Maximum horizontal policy, a caption stays at its text width, so the grid gives the
    // spare width to the control beside it.
    l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return l;
}

void fill(QComboBox *c, const QStringList &items)
{
    // The blocker lasts to the end of the function, so clear, addItems and the reset to -1 emit no
    // index signals.
    const QSignalBlocker block(c);
    c->clear();
    c->addItems(items);
    // Adding items to an empty combo selects item 0. Setting -1 undoes that, so no item is chosen
    // until start-up picks one.
    c->setCurrentIndex(-1);
}

QStringList u8list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *s : items)
        out << u8(s);
    return out;
}

// A combo that also takes typed text: what is typed stays text (no new
// item, no completion), so a typed text that matches no item has no index.
void editable(QComboBox *c)
{
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setCompleter(nullptr);
}

// A short numeric box.
void narrow(QLineEdit *e, int width = 48)
{
    e->setFixedWidth(width);
}

// Label, widgets ... in one row of a grid, from column 0.
void row(QGridLayout *g, int r, std::initializer_list<QWidget *> ws)
{
    // The column advances even for a null entry. A nullptr therefore leaves its cell empty and
    // shifts the later widgets right, as in the rows with a blank label column.
    int c = 0;
    for (QWidget *w : ws) {
        if (w)
            g->addWidget(w, r, c);
        ++c;
    }
}

// Several widgets packed left to right in one grid cell.
QWidget *pack(QWidget *parent, std::initializer_list<QWidget *> ws, bool stretch = true)
{
    auto *box = new QWidget(parent);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    for (QWidget *w : ws) {
        // Each widget was created under the group and is moved into the packing box here. The box
        // becomes its parent and its layout places it.
        w->setParent(box);
        h->addWidget(w);
    }
    // The trailing stretch keeps the packed widgets at their natural widths against the left edge.
    // With false, they share the whole cell.
    if (stretch)
        h->addStretch(1);
    return box;
}

QGridLayout *grid(QWidget *w)
{
    auto *g = new QGridLayout(w);
    g->setContentsMargins(8, 6, 8, 6);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);
    return g;
}

QGroupBox *group(const char *title, QWidget *parent)
{
    return new QGroupBox(u8(title), parent);
}

void disable(std::initializer_list<QWidget *> ws)
{
    for (QWidget *w : ws)
        w->setEnabled(false);
}

QStringList numbers(int from, int to)
{
    QStringList out;
    // Both ends are included: numbers(1, 3) gives "1", "2" and "3".
    for (int i = from; i <= to; ++i)
        out << QString::number(i);
    return out;
}

// Subtitle colours: the name shown, the colour name the video tool takes.
struct NamedColour
{
    const char *shown;
    const char *name;
};
// The order here is shared by three combos. CmbColor shows the first field, and the hidden
// CmbColorName and CmbColorValue hold the second field and its RGB. Index i in all three therefore
// refers to the same colour.
const NamedColour kColours[] = {
    {"纯白", "white"}, {"纯绿", "green"}, {"纯黑", "black"}, {"纯蓝", "blue"}, {"纯黄", "yellow"},
    {"纯红", "red"}, {"棕色", "brown"}, {"灰色", "gray"}, {"浅粉红", "lightpink"}, {"粉红", "pink"},
    {"猩红", "crimson"}, {"脸红的淡紫色", "lavenderblush"}, {"苍白的紫罗兰红色", "palevioletred"},
    {"热情的粉红", "hotpink"}, {"深粉色", "deeppink"}, {"适中的紫罗兰红色", "mediumvioletred"},
    {"兰花的紫色", "orchid"}, {"蓟", "thistle"}, {"李子", "plum"}, {"紫罗兰", "violet"},
    {"洋红", "magenta"}, {"灯笼海棠(紫红色)", "fuchsia"}, {"深洋红色", "darkmagenta"}, {"紫色", "purple"},
    {"适中的兰花紫", "mediumorchid"}, {"深紫罗兰色", "darkviolet"}, {"深兰花紫", "darkorchid"},
    {"靛青", "indigo"}, {"深紫罗兰的蓝色", "blueviolet"}, {"适中的紫色", "mediumpurple"},
    {"适中的板岩暗蓝灰色", "mediumslateblue"}, {"板岩暗蓝灰色", "slateblue"}, {"深岩暗蓝灰色", "darkslateblue"},
    {"熏衣草花的淡紫色", "lavender"}, {"幽灵的白色", "ghostwhite"}, {"适中的蓝色", "mediumblue"},
    {"午夜的蓝色", "midnightblue"}, {"深蓝色", "darkblue"}, {"海军蓝", "navy"}, {"皇军蓝", "royalblue"},
    {"矢车菊的蓝色", "cornflowerblue"}, {"淡钢蓝", "lightsteelblue"}, {"浅石板灰", "lightslategray"},
    {"石板灰", "slategray"}, {"道奇蓝", "dodgerblue"}, {"爱丽丝蓝", "aliceblue"},
    {"钢蓝", "steelblue"}, {"淡蓝色", "lightskyblue"}, {"天蓝色", "skyblue"},
    {"深天蓝", "deepskyblue"}, {"淡蓝", "lightblue"}, {"火药蓝", "powderblue"},
    {"军校蓝", "cadetblue"}, {"蔚蓝色", "azure"}, {"淡青色", "lightcyan"},
    {"苍白的绿宝石", "paleturquoise"}, {"青色", "cyan"}, {"水绿色", "aqua"},
    {"深绿宝石", "darkturquoise"}, {"深石板灰", "darkslategray"}, {"深青色", "darkcyan"},
    {"水鸭色", "teal"}, {"适中的绿宝石", "mediumturquoise"}, {"浅海洋绿", "lightseagreen"},
    {"绿宝石", "turquoise"}, {"绿玉\\碧绿色", "aquamarine"}, {"适中的碧绿色", "mediumaquamarine"},
    {"适中的春天的绿色", "mediumspringgreen"}, {"薄荷奶油", "mintcream"}, {"春天的绿色", "springgreen"},
    {"海洋绿", "seagreen"}, {"蜂蜜", "honeydew"}, {"淡绿色", "lightgreen"}, {"苍白的绿色", "palegreen"},
    {"深海洋绿", "darkseagreen"}, {"酸橙绿", "limegreen"}, {"酸橙色", "lime"},
    {"森林绿", "forestgreen"}, {"深绿色", "darkgreen"}, {"查特酒绿", "chartreuse"},
    {"草坪绿", "lawngreen"}, {"绿黄色", "greenyellow"}, {"橄榄土褐色", "olivedrab"},
    {"米色(浅褐色)", "beige"}, {"浅秋麒麟黄", "lightgoldenrodyellow"}, {"象牙", "ivory"},
    {"浅黄色", "lightyellow"}, {"橄榄", "olive"}, {"深卡其布", "darkkhaki"},
    {"柠檬薄纱", "lemonchiffon"}, {"灰秋麒麟", "palegoldenrod"}, {"卡其布", "khaki"}, {"金", "gold"},
    {"玉米色", "cornsilk"}, {"秋麒麟", "goldenrod"}, {"花的白色", "floralwhite"}, {"老饰带", "oldlace"},
    {"小麦色", "wheat"}, {"鹿皮鞋", "moccasin"}, {"橙色", "orange"}, {"番木瓜", "papayawhip"},
    {"漂白的杏仁", "blanchedalmond"}, {"navajo白", "navajowhite"}, {"古代的白色", "antiquewhite"},
    {"晒黑", "tan"}, {"结实的树", "burlywood"}, {"(浓汤)乳脂,番茄等", "bisque"}, {"深橙色", "darkorange"},
    {"亚麻布", "linen"}, {"秘鲁", "peru"}, {"桃色", "peachpuff"}, {"沙棕色", "sandybrown"},
    {"巧克力", "chocolate"}, {"马鞍棕色", "saddlebrown"}, {"海贝壳", "seashell"}, {"黄土赭色", "sienna"},
    {"浅鲜肉(鲑鱼)色", "lightsalmon"}, {"珊瑚", "coral"}, {"橙红色", "orangered"},
    {"深鲜肉(鲑鱼)色", "darksalmon"}, {"番茄", "tomato"}, {"薄雾玫瑰", "mistyrose"},
    {"鲜肉(鲑鱼)色", "salmon"}, {"雪", "snow"}, {"淡珊瑚色", "lightcoral"}, {"玫瑰棕色", "rosybrown"},
    {"印度红", "indianred"}, {"耐火砖", "firebrick"}, {"深红色", "darkred"}, {"栗色", "maroon"},
    {"白烟", "whitesmoke"}, {"gainsboro", "gainsboro"}, {"浅灰色", "lightgrey"},
    {"银白色", "silver"}, {"深灰色", "darkgray"}, {"暗淡的灰色", "dimgray"},
};

// Nine pages in this order. createForm hands pages[0] to pages[8] to the builders by position, so
// a page added here needs a builder call in the same place.
const char *const kTabs[] = {"通用设置", "固定画中画", "阵列画中画", "字幕设置", "图视融合",
                             "颜色调整", "高级设置", "...",        "视频播放"};

// The preview frame; the preview area inside it is its size less 10 x 30.
constexpr int kFrame3W = 440;
constexpr int kFrame3H = 300;

// Shared by CmbMix and CmbMixEffect. Index 0 means no effect and blend mode n sits at index n + 1;
// for example, "5-颜色加深" is index 6.
QStringList blendItems()
{
    return u8list({"不使用特效", "0-正常(叠加或透明度)", "1-差值", "2-正片叠底", "3-溶解",
                   "4-变暗", "5-颜色加深", "6-线性加深", "7-变亮", "8-滤色", "9-颜色减淡",
                   "10-线性减淡", "11-叠加", "12-柔光", "13-强光", "14-亮光", "15-线性光",
                   "16-点光", "17-实色混合", "18-排除", "19-减去", "20-划分", "21-浅色",
                   "22-深色"});
}

// --------------------------------------------------------------- top area

void buildLists(FPub &f, QWidget *central, QVBoxLayout *left)
{
    make(f.LFor, "LFor", central)->setText(u8("前景视频列表：0"));
    // The label starts with a count of 0 after its caption. The tag keeps the same caption without
    // the count.
    setTag(f.LFor, u8("前景视频列表："));
    // Seven columns, one for each of the seven headers filled below.
    f.MSFF = new FlexGrid(7, central);
    f.MSFF->setObjectName(QStringLiteral("MSFF"));
    make(f.LBack, "LBack", central)->setText(u8("背景视频列表：0"));
    setTag(f.LBack, u8("背景视频列表："));
    f.MSFB = new FlexGrid(7, central);
    f.MSFB->setObjectName(QStringLiteral("MSFB"));

    const QStringList headers = u8list({"视频/图片文件名", "类型", "路径", "宽/像素", "高/像素",
                                        "时长/秒", "状态"});
    // Column widths as designed, in pixels (twips / 15).
    const int widths[] = {133, 40, 67, 53, 53, 53, 280};
    // Both grids get the same header row 0 and the same column widths.
    for (FlexGrid *g : {f.MSFF, f.MSFB}) {
        for (int c = 0; c < headers.size(); ++c) {
            g->setTextMatrix(0, c, headers[c]);
            g->setColWidthPx(c, widths[c]);
        }
        g->setMinimumHeight(96);
    }
    left->addWidget(f.LFor);
    left->addWidget(f.MSFF, 1);
    left->addWidget(f.LBack);
    left->addWidget(f.MSFB, 1);

    auto *out = new QHBoxLayout;
    out->addWidget(text("输出目录：", central));
    make(f.LOutDir, "LOutDir", central)->setText(u8("输出目录未指定"));
    f.LOutDir->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An Ignored horizontal policy lets a long folder path be cut off at the label's edge instead
    // of widening the window.
    f.LOutDir->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    out->addWidget(f.LOutDir, 1);
    left->addLayout(out);
}

void buildPreview(FPub &f, QWidget *central)
{
    make(f.Frame3, "Frame3", central)->setTitle(u8("预览："));
    // The fixed size keeps the preview's pixel geometry stable for the code that places the
    // pictures by hand.
    f.Frame3->setFixedSize(kFrame3W, kFrame3H);
    // The preview pictures are placed by the preview code in pixels, so
    // they live outside any layout.
    make(f.PBack, "PBack", f.Frame3);
    // Set 5 pixels in from the side and 22 down, below the frame title, giving a 430 by 270 pixel
    // area.
    f.PBack->setGeometry(5, 22, kFrame3W - 10, kFrame3H - 30);
    f.PBack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    f.PBack->setFrameShape(QFrame::NoFrame);
    // A dark grey backdrop. setBackColor also turns on auto-fill, so this label paints its
    // background.
    setBackColor(f.PBack, QColor(0x20, 0x20, 0x20));
    make(f.PFor, "PFor", f.PBack);
    f.PFor->setScaledContents(true);
    // The foreground picture starts with zero size, so nothing shows until the preview code sizes
    // and fills it.
    f.PFor->setGeometry(0, 0, 0, 0);
    make(f.LZimu, "LZimu", f.PBack)->setText(u8("字幕预览"));
    // The subtitle sample is fitted to its text while it still has content, then hidden until a
    // preview shows it.
    f.LZimu->adjustSize();
    f.LZimu->hide();
}

void buildOperations(FPub &f, QWidget *central, QVBoxLayout *right)
{
    make(f.Frame1, "Frame1", central)->setTitle(u8("操作："));
    auto *v = new QVBoxLayout(f.Frame1);
    v->setContentsMargins(6, 4, 6, 6);
    v->setSpacing(4);
    struct B
    {
        QPushButton **slot;
        const char *name;
        const char *caption;
        const char *tip;
    };
    // Each entry gives the member to fill, its objectName, a caption whose & marks the Alt
    // mnemonic, and an optional tooltip. The order of entries is the order from top to bottom in
    // the frame.
    const B buttons[] = {
        {&f.CmdAddFor, "CmdAddFor", "前景视频(&F)...", nullptr},
        {&f.CmdAddBack, "CmdAddBack", "背景视频(&B)...", "添加背景视频入列表"},
        {&f.CmdDel, "CmdDel", "删除", "删除选中的前景或者背景视频列表"},
        {&f.CmdPre, "CmdPre", "预览(&P)", nullptr},
        {&f.CmdDo, "CmdDo", "画中画制作(&D)", nullptr},
        {&f.CmdPlay, "CmdPlay", "播放当前视频", nullptr},
        {&f.CmdOutDir, "CmdOutDir", "输出(&O)...", nullptr},
        {&f.CmdUpdate, "CmdUpdate", "更新(&U)", nullptr},
        {&f.CmdAbout, "CmdAbout", "关于", nullptr},
    };
    for (const B &b : buttons) {
        make(*b.slot, b.name, f.Frame1)->setText(u8(b.caption));
        if (b.tip)
            (*b.slot)->setToolTip(u8(b.tip));
        v->addWidget(*b.slot);
    }
    f.CmdUpdate->setEnabled(false);
    right->addWidget(f.Frame1);

    // The stop button lives outside the operations frame, below it, and starts hidden.
    make(f.CmdStop, "CmdStop", central)->setText(u8("终止(&S)"));
    f.CmdStop->hide();
    right->addWidget(f.CmdStop);
    right->addStretch(1);
}

// ------------------------------------------------------------------ tabs

void buildGeneralTab(FPub &f, QWidget *page)
{
    auto *h = new QHBoxLayout(page);
    h->setContentsMargins(6, 6, 6, 6);

    auto *pos = group("叠加位置与尺寸：", page);
    auto *g = grid(pos);
    make(f.Label4, "Label4", pos)->setText(u8("前景位置："));
    make(f.CmbPos, "CmbPos", pos);
    // Each item text begins with its own index, so index 8 is the custom position and 9 is slow
    // movement.
    fill(f.CmbPos, u8list({"0-左上角", "1-上部居中", "2-右上角", "3-左下角", "4-下部居中",
                           "5-右下角", "6-居中", "7-随机", "8-自定义", "9-缓慢移动"}));
    make(f.TPX, "TPX", pos)->setText(QStringLiteral("0"));
    // The custom X and Y spinners run from -100 to 200 percent. Each box starts at 0, matching the
    // spinner's default value.
    make(f.UpDown3, "UpDown3", pos)->setRange(-100, 200);
    make(f.TPy, "TPy", pos)->setText(QStringLiteral("0"));
    make(f.UpDown2, "UpDown2", pos)->setRange(-100, 200);
    make(f.CmbMove, "CmbMove", pos);
    make(f.TFSize, "TFSize", pos)->setText(QStringLiteral("85"));
    make(f.UpDown1, "UpDown1", pos)->setRange(10, 100);
    // The spinner is set to the box's 85 so both start equal. In the same way, UpDown14 is given
    // the 100 of TSize2.
    f.UpDown1->setValue(85);
    make(f.TSize2, "TSize2", pos)->setText(QStringLiteral("100"));
    make(f.UpDown14, "UpDown14", pos)->setRange(10, 110);
    f.UpDown14->setValue(100);
    make(f.CmbTouM, "CmbTouM", pos);
    QStringList touM;
    for (int i = 0; i <= 10; ++i)
        touM << QStringLiteral(" %1").arg(i);
    fill(f.CmbTouM, touM);
    for (QLineEdit *e : {f.TPX, f.TPy, f.TFSize, f.TSize2})
        narrow(e);
    row(g, 0, {f.Label4, f.CmbPos});
    row(g, 1, {text("自定义横向(%)：", pos), pack(pos, {f.TPX, f.UpDown3})});
    row(g, 2, {text("自定义纵向(%)：", pos), pack(pos, {f.TPy, f.UpDown2})});
    row(g, 3, {text("移动速度：", pos), f.CmbMove});
    row(g, 4, {text("前景尺寸(%)：", pos), pack(pos, {f.TFSize, f.UpDown1})});
    row(g, 5, {text("随机尺寸上限(%)：", pos), pack(pos, {f.TSize2, f.UpDown14})});
    row(g, 6, {text("前景不透明度：", pos), f.CmbTouM});
    g->setRowStretch(7, 1);
    // The custom position, movement and random-size controls start disabled, and stay so until a
    // handler enables them.
    disable({f.TPX, f.TPy, f.UpDown3, f.UpDown2, f.CmbMove, f.TSize2, f.UpDown14});
    h->addWidget(pos, 3);

    auto *fb = group("前景与背景：", page);
    g = grid(fb);
    make(f.ChForBase, "ChForBase", fb)->setText(u8("以前景为基准"));
    make(f.ChDelBack, "ChDelBack", fb)->setText(u8("删除背景"));
    make(f.ChBlur, "ChBlur", fb)->setText(u8("背景虚化"));
    make(f.CmbBlurs, "CmbBlurs", fb);
    f.CmbBlurs->setToolTip(u8("虚化强度"));
    make(f.ChBackPic, "ChBackPic", fb)->setText(u8("支持图片背景"));
    make(f.ChRnd, "ChRnd", fb)->setText(u8("随机参数"));
    make(f.ChRndCover, "ChRndCover", fb)->setText(u8("随机封面"));
    make(f.ChAddText, "ChAddText", fb)->setText(u8("打印文字/字幕"));
    make(f.ChSub, "ChSub", fb)->setText(u8("含子文件夹"));
    row(g, 0, {f.ChForBase, f.ChDelBack});
    row(g, 1, {pack(fb, {f.ChBlur, f.CmbBlurs}), f.ChBackPic});
    row(g, 2, {f.ChRnd, f.ChRndCover});
    row(g, 3, {f.ChAddText, f.ChSub});
    g->setRowStretch(4, 1);
    disable({f.ChForBase, f.ChDelBack, f.CmbBlurs, f.ChBackPic});
    h->addWidget(fb, 3);

    auto *key = group("前景抠图：", page);
    g = grid(key);
    make(f.ChKouTu, "ChKouTu", key)->setText(u8("前景抠图"));
    make(f.Label30, "Label30", key)->setText(u8("背景色："));
    // The button has no caption and acts as a colour swatch. Because it is a button, setBackColor
    // writes the green into its Button role.
    make(f.CmdBackColor, "CmdBackColor", key)->setText(QString());
    f.CmdBackColor->setFixedSize(40, 22);
    setBackColor(f.CmdBackColor, QColor(0, 255, 0));
    make(f.CmbColorKT, "CmbColorKT", key);
    fill(f.CmbColorKT, u8list({"绿色", "蓝色", "红色", "白色", "黑色", "黄色", "自动"}));
    make(f.CmbKoutu, "CmbKoutu", key);
    make(f.CmdKoutuPre, "CmdKoutuPre", key)->setText(u8("抠图预览"));
    row(g, 0, {f.ChKouTu});
    row(g, 1, {f.Label30, pack(key, {f.CmdBackColor})});
    row(g, 2, {text("抠图颜色：", key), f.CmbColorKT});
    row(g, 3, {text("抠图精度：", key), f.CmbKoutu});
    row(g, 4, {nullptr, pack(key, {f.CmdKoutuPre})});
    g->setRowStretch(5, 1);
    disable({f.ChKouTu, f.Label30, f.CmdBackColor, f.CmbColorKT, f.CmbKoutu, f.CmdKoutuPre});
    h->addWidget(key, 2);

    auto *run = group("处理：", page);
    g = grid(run);
    make(f.ChSpeed, "ChSpeed", run)->setText(u8("硬件加速"));
    make(f.CmbSpeed, "CmbSpeed", run);
    fill(f.CmbSpeed, u8list({"不加速", "Intel显卡加速", "nVND显卡加速"}));
    make(f.CmdTest, "CmdTest", run)->setText(QStringLiteral("+"));
    f.CmdTest->setToolTip(u8("检测本机支持的硬件加速"));
    f.CmdTest->setFixedWidth(28);
    make(f.CmbThreads, "CmbThreads", run);
    // Only one thread item is filled here, and the combo starts disabled.
    fill(f.CmbThreads, u8list({"CPU线程数1"}));
    make(f.CmbComp, "CmbComp", run);
    f.CmbComp->setToolTip(u8("0=不指定压缩率"));
    make(f.ChBat, "ChBat", run)->setText(u8("批量"));
    make(f.ChBack, "ChBack", run)->setText(u8("备用方式"));
    make(f.ChSaveParam, "ChSaveParam", run)->setText(u8("记忆上次设置"));
    row(g, 0, {f.ChSpeed, pack(run, {f.CmbSpeed, f.CmdTest})});
    row(g, 1, {text("线程：", run), f.CmbThreads});
    row(g, 2, {text("压缩率：", run), f.CmbComp});
    row(g, 3, {f.ChBat, f.ChBack});
    row(g, 4, {f.ChSaveParam});
    g->setRowStretch(5, 1);
    disable({f.CmbSpeed, f.CmdTest, f.CmbThreads});
    h->addWidget(run, 3);
}

void buildFixedTab(FPub &f, QWidget *page)
{
    auto *h = new QHBoxLayout(page);
    h->setContentsMargins(6, 6, 6, 6);

    auto *bg = group("背景：", page);
    auto *g = grid(bg);
    make(f.ChPicBack, "ChPicBack", bg)->setText(u8("使用图片背景"));
    // A framed label used as a swatch. Since it is not a button, its white goes into the Window
    // role.
    make(f.PBackColor, "PBackColor", bg);
    f.PBackColor->setFixedSize(48, 20);
    f.PBackColor->setFrameShape(QFrame::Box);
    f.PBackColor->setToolTip(u8("双击选择背景色"));
    setBackColor(f.PBackColor, QColor(255, 255, 255));
    make(f.TNum, "TNum", bg)->setText(QStringLiteral("5"));
    narrow(f.TNum);
    f.TNum->setToolTip(u8("每个前景生成的数量"));
    make(f.CmbEffect, "CmbEffect", bg);
    fill(f.CmbEffect, u8list({"0不使用特效", "1灰度", "2铅笔画", "3动感模糊", "4高斯模糊",
                              "5背景虚化", "6旋转模糊", "7缩放模糊", "8碎片化", "9曝光过度",
                              "10边缘查找", "11喷溅", "12边缘检检测", "13渐变"}));
    make(f.CmbMix, "CmbMix", bg);
    fill(f.CmbMix, blendItems());
    f.CmbMix->hide();
    make(f.TTouM, "TTouM", bg)->setText(QStringLiteral("0"));
    narrow(f.TTouM);
    make(f.UpDown4, "UpDown4", bg)->setRange(0, 255);
    row(g, 0, {f.ChPicBack});
    row(g, 1, {text("背景色：", bg), pack(bg, {f.PBackColor})});
    row(g, 2, {text("生成数量：", bg), pack(bg, {f.TNum})});
    // The effect list and the blend list share one place; the job mode
    // shows one of them.
    g->addWidget(text("特效：", bg), 3, 0);
    g->addWidget(f.CmbEffect, 3, 1);
    // CmbEffect and CmbMix occupy the same cell (3, 1). CmbMix was hidden above, so the effect
    // list shows first.
    g->addWidget(f.CmbMix, 3, 1);
    row(g, 4, {text("透明度：", bg), pack(bg, {f.TTouM, f.UpDown4})});
    g->setRowStretch(5, 1);
    disable({f.TTouM, f.UpDown4});
    h->addWidget(bg, 2);

    // One caption group, described by the addresses of the members to fill and their objectNames.
    // This lets a single loop build the top and bottom groups alike.
    struct Side
    {
        const char *title;
        QCheckBox **on;
        const char *onName, *onText;
        QLineEdit **size;
        const char *sizeName, *sizeText, *sizeTip;
        UpDown **spin;
        const char *spinName;
        QComboBox **font, **fontSize;
        const char *fontName, *fontSizeName;
        QCheckBox **bold;
        const char *boldName;
        QPushButton **colour;
        const char *colourName;
        QColor colourValue;
        QPlainTextEdit **lines;
        const char *linesName;
        QString linesText;
    };
    // The shared tail of both placeholder texts. The bottom text appends one more line after it.
    const QString common = u8("每行最多30字\n"
                              "随机抽取一行打印到背景图上\n"
                              "如果某行文字太长需要换行，请在换行处插入\\r\n"
                              "本列表容纳最多2万行以内，超出自动忽略\n");
    const Side sides[] = {
        {"上部文字：", &f.ChTopTxt, "ChTopTxt", "上部文字", &f.TTopSize, "TTopSize", "60",
         "上部字幕区域尺寸是主视频高度的百分比", &f.UpTop, "UpTop", &f.CmbFontTop,
         &f.CmbFontsizeTop, "CmbFontTop", "CmbFontsizeTop", &f.ChBoldTop, "ChBoldTop",
         &f.CmdColorTop, "CmdColorTop", QColor(255, 0, 0), &f.TTopTxt, "TTopTxt",
         u8("请在此输入要打印到背景图上部的文字\n") + common},
        {"底部文字：", &f.ChBtmTxt, "ChBtmTxt", "底部文字", &f.TBtmSize, "TBtmSize", "20",
         "下部字幕区域尺寸是主视频高度的百分比", &f.UpBtm, "UpBtm", &f.CmbFontBtm,
         &f.CmbFontsizeBtm, "CmbFontBtm", "CmbFontsizeBtm", &f.ChBoldBtm, "ChBoldBtm",
         &f.CmdColorBtm, "CmdColorBtm", QColor(255, 0, 255), &f.TBtmTxt, "TBtmTxt",
         u8("请在此输入要打印到背景图下部的文字\n") + common + u8("请点击下方链接进行购买\n")},
    };
    for (const Side &s : sides) {
        auto *box = group(s.title, page);
        auto *v = grid(box);
        make(*s.on, s.onName, box)->setText(u8(s.onText));
        make(*s.size, s.sizeName, box)->setText(u8(s.sizeText));
        narrow(*s.size);
        (*s.size)->setToolTip(u8(s.sizeTip));
        make(*s.spin, s.spinName, box)->setRange(5, 100);
        (*s.spin)->setValue((*s.size)->text().toInt());
        make(*s.font, s.fontName, box);
        (*s.font)->setMinimumWidth(120);
        make(*s.fontSize, s.fontSizeName, box);
        (*s.fontSize)->setToolTip(u8("字号"));
        make(*s.bold, s.boldName, box)->setText(QStringLiteral("B"));
        // The B box shows its effect through its own bold caption font.
        QFont bf = (*s.bold)->font();
        bf.setBold(true);
        (*s.bold)->setFont(bf);
        (*s.bold)->setToolTip(u8("加粗"));
        make(*s.colour, s.colourName, box)->setText(QString());
        (*s.colour)->setFixedSize(28, 22);
        (*s.colour)->setToolTip(u8("字色"));
        // The caption colour buttons start red for the top group and magenta for the bottom. As
        // buttons, they keep the colour in the Button role.
        setBackColor(*s.colour, s.colourValue);
        make(*s.lines, s.linesName, box)->setPlainText(s.linesText);
        (*s.lines)->setLineWrapMode(QPlainTextEdit::NoWrap);
        (*s.lines)->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        (*s.lines)->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Row 0 packs the switch, its label, the size box and the spinner into one cell. Row 1
        // holds the font controls. The text list fills row 2, which takes all the spare height.
        row(v, 0, {pack(box, {*s.on, text("区域(%)：", box), *s.size, *s.spin})});
        row(v, 1, {pack(box, {*s.font, *s.fontSize, *s.bold, *s.colour})});
        v->addWidget(*s.lines, 2, 0);
        v->setRowStretch(2, 1);
        h->addWidget(box, 3);
    }
    // Only the top caption starts switched on.
    f.ChTopTxt->setChecked(true);
    // The bottom caption starts off, and with it its controls.
    disable({f.TBtmTxt, f.CmbFontBtm, f.CmbFontsizeBtm, f.ChBoldBtm, f.CmdColorBtm, f.UpBtm});
}

void buildTilingTab(FPub &f, QWidget *page)
{
    auto *h = new QHBoxLayout(page);
    h->setContentsMargins(6, 6, 6, 6);

    make(f.Frame6, "Frame6", page)->setTitle(u8("拼合阵列："));
    auto *g = grid(f.Frame6);
    make(f.CmbRows, "CmbRows", f.Frame6);
    make(f.CmbCols, "CmbCols", f.Frame6);
    make(f.TCouple, "TCouple", f.Frame6)->setText(QStringLiteral("1"));
    narrow(f.TCouple, 60);
    // The count box starts at 1, and its spinner allows 1 to 99999.
    make(f.UpDown8, "UpDown8", f.Frame6)->setRange(1, 99999);
    f.UpDown8->setValue(1);
    make(f.ChSame, "ChSame", f.Frame6)->setText(u8("可复用"));
    f.ChSame->setToolTip(u8("图片或者视频文件可以重复使用"));
    make(f.ChOrder, "ChOrder", f.Frame6)->setText(u8("按顺序依次提取(默认随机抽取)"));
    make(f.ChCenter, "ChCenter", f.Frame6)->setText(u8("全部居中"));
    make(f.ChAutoSize, "ChAutoSize", f.Frame6)->setText(u8("智能缩放"));
    make(f.TCoupleName, "TCoupleName", f.Frame6)->setText(u8("在此指定生成合并叠加文件的基准名"));
    row(g, 0, {text("行数：", f.Frame6),
               pack(f.Frame6, {f.CmbRows, text("列数：", f.Frame6), f.CmbCols})});
    row(g, 1, {text("生成数量：", f.Frame6), pack(f.Frame6, {f.TCouple, f.UpDown8, f.ChSame})});
    // The long order option spans both grid columns.
    g->addWidget(f.ChOrder, 2, 0, 1, 2);
    row(g, 3, {f.ChCenter, f.ChAutoSize});
    row(g, 4, {text("文件名：", f.Frame6), f.TCoupleName});
    g->setRowStretch(5, 1);
    h->addWidget(f.Frame6, 3);

    auto *vid = group("视频：", page);
    g = grid(vid);
    make(f.ChConcat, "ChConcat", vid)->setText(u8("视频串联合并(非多路拼合)"));
    make(f.CmbSize, "CmbSize", vid);
    fill(f.CmbSize, u8list({"所有视频固定尺寸", "以第一个视频尺寸为准", "以最小视频尺寸为准",
                            "以最大视频尺寸为准"}));
    make(f.CmbOutSize, "CmbOutSize", vid);
    editable(f.CmbOutSize);
    fill(f.CmbOutSize,
         u8list({"540x960",   "720x1280", "1280x720",  "640x480 ", "1920x1080", "480x480",
                 "144x204",   "176x112",  "176x144",   "216x360",  "252x360",   "288x432",
                 "320x240",   "352x240",  "352x288",   "352x480",  "352x576",   "360x504",
                 "72x104",    "720x480",  "720x576",   "792x1008", "800x600",   "1024x768",
                 "1280x760",  "1280x768", "1360x768",  "1366x768", "自定义"}));
    // fill left no index. setEditText only changes the text, so "540x960" shows while the index
    // stays at -1, even though item 0 has the same text.
    f.CmbOutSize->setEditText(QStringLiteral("540x960"));
    make(f.CmbLen, "CmbLen", vid);
    fill(f.CmbLen, u8list({"所有视频固定时长(过长会截取，过短不补齐)",
                           "以第一个视频时长为准(过长会截取，过短不补齐)",
                           "以最短视频时长为准(过长会截取，过短不补齐)",
                           "以最长视频时长为准(过短不补齐)"}));
    f.CmbLen->setMinimumContentsLength(16);
    // Long items would otherwise widen the combo. This policy with a minimum of 16 characters
    // keeps it narrower.
    f.CmbLen->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    make(f.TLeng, "TLeng", vid)->setText(QStringLiteral("20"));
    narrow(f.TLeng, 60);
    make(f.TPlay, "TPlay", vid)->setText(QStringLiteral("0"));
    narrow(f.TPlay);
    make(f.UpDown9, "UpDown9", vid)->setRange(0, 9999);
    g->addWidget(f.ChConcat, 0, 0, 1, 2);
    row(g, 1, {text("尺寸：", vid), f.CmbSize});
    row(g, 2, {text("输出尺寸：", vid), f.CmbOutSize});
    row(g, 3, {text("时长：", vid), f.CmbLen});
    row(g, 4, {text("每段时长(秒)：", vid),
               pack(vid, {f.TLeng, text("播放时长：", vid), f.TPlay, f.UpDown9})});
    g->setRowStretch(5, 1);
    g->setColumnStretch(1, 1);
    // Every video option starts disabled except TLeng.
    disable({f.ChConcat, f.CmbSize, f.CmbOutSize, f.CmbLen, f.TPlay, f.UpDown9});
    h->addWidget(vid, 3);

    auto *aud = group("音频与特效：", page);
    g = grid(aud);
    make(f.CmbAudio, "CmbAudio", aud);
    fill(f.CmbAudio, u8list({"基于第一个视频的音频", "基于最长时长的视频的音频",
                             "基于音频列表的指定音频", "基于音频列表中的随机音频",
                             "基于指定的音频"}));
    make(f.CmbAudioList, "CmbAudioList", aud);
    f.CmbAudioList->setMinimumContentsLength(14);
    f.CmbAudioList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    make(f.CmdAudio, "CmdAudio", aud)->setText(QStringLiteral("+..."));
    f.CmdAudio->setToolTip(u8("右键清空列表"));
    f.CmdAudio->setFixedWidth(40);
    make(f.ChPicsToV, "ChPicsToV", aud)->setText(u8("图片转视频"));
    make(f.CmbEff, "CmbEff", aud);
    fill(f.CmbEff, u8list({"图片无特效", "淡入淡出", "淡入", "淡出", "渐晕", "闪烁渐晕", "颤抖",
                           "色彩变幻", "镜像翻转", "水平翻转", "垂直翻转", "浮雕效果", "渐变"}));
    row(g, 0, {text("音频：", aud), f.CmbAudio});
    // Packed without a stretch, so the audio list and its + button share the whole cell width.
    row(g, 1, {text("音频列表：", aud), pack(aud, {f.CmbAudioList, f.CmdAudio}, false)});
    row(g, 2, {f.ChPicsToV});
    row(g, 3, {text("特效：", aud), f.CmbEff});
    g->setRowStretch(4, 1);
    g->setColumnStretch(1, 1);
    disable({f.CmbAudioList, f.CmdAudio, f.ChPicsToV, f.CmbEff});
    h->addWidget(aud, 3);
}

void buildSubtitleTab(FPub &f, QWidget *page)
{
    auto *h = new QHBoxLayout(page);
    h->setContentsMargins(6, 6, 6, 6);

    auto *zm = group("滚动字幕：", page);
    auto *g = grid(zm);
    make(f.ChZimu, "ChZimu", zm)->setText(u8("滚动字幕"));
    make(f.ChRnd2, "ChRnd2", zm)->setText(u8("随机特效"));
    make(f.ChRndSize, "ChRndSize", zm)->setText(u8("随机字幕"));
    make(f.CmbZimu, "CmbZimu", zm);
    fill(f.CmbZimu, u8list({"1.底部从右往左滚动", "2.底部从左往右滚动", "3.顶部从右往左滚动",
                            "4.顶部从左往右滚动", "5.左侧从上到下滚动", "6.右侧从上到下滚动",
                            "7.左侧从下到上滚动", "8.右侧从下到上滚动", "9.中部从右到左滚动",
                            "10.中部从左到右滚动", "11.中部从上到下滚动", "12.中部从下到上滚动",
                            "13.左下角固定文字水印", "14.右下角固定文字水印",
                            "15.左上角固定文字水印", "16.右上角固定文字水印",
                            "17.垂直居中全程文字水印", "18.上下居中文字水印"}));
    make(f.CmbZimuText, "CmbZimuText", zm);
    editable(f.CmbZimuText);
    fill(f.CmbZimuText, u8list({"文件名当字幕", "文件修改时间当字幕",
                                "来自多行字幕文本文件中的一行(按顺序配对)", "实时播放时间"}));
    f.CmbZimuText->setEditText(QStringLiteral("Tandemix"));
    // The typed text and the tag both start as "Tandemix". The combo is editable and has no index,
    // so the text stands as typed rather than as a chosen item.
    setTag(f.CmbZimuText, QStringLiteral("Tandemix"));
    f.CmbZimuText->setToolTip(u8("字数过多时字号不宜过大"));
    make(f.CmbZimuFont, "CmbZimuFont", zm);
    f.CmbZimuFont->setMinimumWidth(140);
    make(f.CmbZimuSize, "CmbZimuSize", zm);
    editable(f.CmbZimuSize);
    f.CmbZimuSize->setToolTip(u8("字数过多时字号不宜过大"));
    f.CmbZimuSize->setFixedWidth(64);
    make(f.CmbColor, "CmbColor", zm);
    QStringList shown;
    // CmbColor shows only the display names; the tool's names and their RGB values go into the
    // hidden combos in buildHidden.
    for (const NamedColour &c : kColours)
        shown << u8(c.shown);
    fill(f.CmbColor, shown);
    make(f.PicZimu, "PicZimu", zm);
    f.PicZimu->setFixedSize(28, 20);
    f.PicZimu->setFrameShape(QFrame::Box);
    f.PicZimu->setToolTip(u8("字色"));
    setBackColor(f.PicZimu, QColor(255, 255, 255));
    make(f.ChZimuB, "ChZimuB", zm)->setText(QStringLiteral("B"));
    make(f.ChZimuI, "ChZimuI", zm)->setText(QStringLiteral("I"));
    make(f.ChZimuU, "ChZimuU", zm)->setText(QStringLiteral("U"));
    make(f.ChZimuDel, "ChZimuDel", zm)->setText(QStringLiteral("|"));
    // Each style box shows its own effect in its caption: bold, italic, underline and strike-out.
    QFont fb = f.ChZimuB->font();
    fb.setBold(true);
    f.ChZimuB->setFont(fb);
    QFont fi = f.ChZimuI->font();
    fi.setItalic(true);
    f.ChZimuI->setFont(fi);
    QFont fu = f.ChZimuU->font();
    fu.setUnderline(true);
    f.ChZimuU->setFont(fu);
    QFont fs = f.ChZimuDel->font();
    fs.setStrikeOut(true);
    f.ChZimuDel->setFont(fs);
    make(f.TSubTouM, "TSubTouM", zm)->setText(QStringLiteral("10"));
    narrow(f.TSubTouM);
    f.TSubTouM->setToolTip(u8("取值0-10；0—几乎全透明，10—不透明"));
    make(f.TTime, "TTime", zm)->setText(QStringLiteral("0,0"));
    f.TTime->setFixedWidth(120);
    f.TTime->setToolTip(
        u8("(n,m)—表示水印在第n秒到第m秒之间出现，(0,0)—表示全程水印，(n%，m%)—表示百分比时刻"));
    row(g, 0, {f.ChZimu, pack(zm, {f.ChRnd2, f.ChRndSize})});
    row(g, 1, {text("样式：", zm), f.CmbZimu});
    row(g, 2, {text("文字：", zm), f.CmbZimuText});
    row(g, 3, {text("字体：", zm), pack(zm, {f.CmbZimuFont, text("字号：", zm), f.CmbZimuSize})});
    row(g, 4, {text("颜色：", zm), pack(zm, {f.CmbColor, f.PicZimu, f.ChZimuB, f.ChZimuI,
                                             f.ChZimuU, f.ChZimuDel})});
    row(g, 5, {text("透明度：", zm),
               pack(zm, {f.TSubTouM, text("显示时段：", zm), f.TTime})});
    g->setRowStretch(6, 1);
    g->setColumnStretch(1, 1);
    // Until the subtitle is first switched on, the style, the swatch and the
    // random text wait disabled.
    disable({f.CmbZimu, f.PicZimu, f.ChRndSize});
    h->addWidget(zm, 3);

    auto *lines = group("多行字幕文本：", page);
    auto *v = new QVBoxLayout(lines);
    make(f.TSubs, "TSubs", lines)->setPlainText(u8("在此输入待打印的文字/字幕\n每行最多30字\n"));
    v->addWidget(f.TSubs);
    h->addWidget(lines, 2);
}

void buildBlendTab(FPub &f, QWidget *page)
{
    auto *h = new QHBoxLayout(page);
    h->setContentsMargins(6, 6, 6, 6);

    auto *mix = group("图视融合：", page);
    auto *g = grid(mix);
    make(f.CmbMixEffect, "CmbMixEffect", mix);
    fill(f.CmbMixEffect, blendItems());
    make(f.CmbMixComp, "CmbMixComp", mix);
    f.CmbMixComp->setToolTip(u8("质量值，越小越清晰"));
    make(f.TMixTouM, "TMixTouM", mix)->setText(QStringLiteral("60"));
    make(f.ChRndToum, "ChRndToum", mix)->setText(u8("随机不透明度至"));
    make(f.TMixTouM2, "TMixTouM2", mix)->setText(QStringLiteral("60"));
    make(f.UpDown15, "UpDown15", mix)->setRange(5, 100);
    // The spinner starts at the 60 of TMixTouM2 and runs from 5 to 100.
    f.UpDown15->setValue(60);
    for (QLineEdit *e : {f.TMixTouM, f.TMixTouM2}) {
        narrow(e);
        e->setToolTip(u8("0=全透明；100=不透明"));
    }
    make(f.TStart, "TStart", mix)->setText(QStringLiteral("3"));
    make(f.TEnd, "TEnd", mix)->setText(QStringLiteral("12"));
    narrow(f.TStart, 60);
    narrow(f.TEnd, 60);
    row(g, 0, {text("融合模式：", mix), f.CmbMixEffect});
    row(g, 1, {text("质量：", mix), f.CmbMixComp});
    row(g, 2, {text("不透明度(%)：", mix), pack(mix, {f.TMixTouM})});
    row(g, 3, {nullptr, pack(mix, {f.ChRndToum, f.TMixTouM2, f.UpDown15})});
    row(g, 4, {text("融合时段(秒)：", mix), pack(mix, {f.TStart, text("至", mix), f.TEnd})});
    g->setRowStretch(5, 1);
    g->setColumnStretch(1, 1);
    // The second opacity box and its spinner start disabled. TMixTouM stays enabled.
    disable({f.TMixTouM2, f.UpDown15});
    h->addWidget(mix, 3);

    auto *pic = group("融合图片：", page);
    g = grid(pic);
    make(f.ChKeep, "ChKeep", pic)->setText(u8("保持比例"));
    make(f.ChOverFull, "ChOverFull", pic)->setText(u8("铺满画面"));
    make(f.ChAcurrate, "ChAcurrate", pic)->setText(u8("匹配时长"));
    f.ChAcurrate->setToolTip(u8("开启时，生成的视频跟原始视频时长几乎一致，但处理效率会下降，更耗时"));
    f.ChAcurrate->setChecked(true);
    make(f.CmbThreaads, "CmbThreaads", pic);
    QStringList slotItems;
    // Items count from 1 to 30 with a suffix, so index i means i + 1.
    for (int i = 1; i <= 30; ++i)
        slotItems << QString::number(i) + u8("线程");
    fill(f.CmbThreaads, slotItems);
    row(g, 0, {f.ChKeep, f.ChOverFull});
    row(g, 1, {f.ChAcurrate});
    row(g, 2, {text("并行：", pic), f.CmbThreaads});
    g->setRowStretch(3, 1);
    f.CmbThreaads->setEnabled(false);
    h->addWidget(pic, 2);
    // The stretch after the two groups keeps them at the left of the page.
    h->addStretch(2);
}

void buildColourTab(FPub &f, QWidget *page)
{
    auto *g = grid(page);
    make(f.ChAdjust, "ChAdjust", page)->setText(u8("颜色调整"));
    make(f.ChColorBalance, "ChColorBalance", page)->setText(u8("颜色平衡"));

    make(f.Frame4, "Frame4", page)->setTitle(u8("颜色调整："));
    auto *a = grid(f.Frame4);
    make(f.ChSharpen, "ChSharpen", f.Frame4)->setText(u8("锐化"));
    make(f.ChContrast, "ChContrast", f.Frame4)->setText(u8("对比度"));
    make(f.TContrast, "TContrast", f.Frame4)->setText(QStringLiteral("1.5"));
    make(f.ChSaturation, "ChSaturation", f.Frame4)->setText(u8("饱和度"));
    make(f.TSaturation, "TSaturation", f.Frame4)->setText(QStringLiteral("2"));
    narrow(f.TContrast);
    narrow(f.TSaturation);
    f.TContrast->setToolTip(u8("-2 至 2"));
    f.TSaturation->setToolTip(u8("0 至 3"));
    row(a, 0, {f.ChSharpen});
    row(a, 1, {f.ChContrast, pack(f.Frame4, {f.TContrast})});
    row(a, 2, {f.ChSaturation, pack(f.Frame4, {f.TSaturation})});
    a->setRowStretch(3, 1);
    // Disabling Frame4 disables all its children. TContrast and TSaturation are also disabled
    // explicitly, so they stay disabled when the frame is enabled again. ChSharpen and the check
    // boxes come back with the frame.
    disable({f.Frame4, f.TContrast, f.TSaturation});

    make(f.Frame5, "Frame5", page)->setTitle(u8("颜色平衡："));
    auto *b = grid(f.Frame5);
    make(f.ChDark, "ChDark", f.Frame5)->setText(u8("暗色调"));
    make(f.TDark, "TDark", f.Frame5)->setText(QStringLiteral("6"));
    make(f.UpDown5, "UpDown5", f.Frame5)->setRange(-10, 10);
    make(f.ChMean, "ChMean", f.Frame5)->setText(u8("中色调"));
    make(f.TMean, "TMean", f.Frame5)->setText(QStringLiteral("5"));
    make(f.UpDown6, "UpDown6", f.Frame5)->setRange(-10, 10);
    make(f.ChBrigh, "ChBrigh", f.Frame5)->setText(u8("亮色调"));
    make(f.TBright, "TBright", f.Frame5)->setText(QStringLiteral("6"));
    make(f.UpDown7, "UpDown7", f.Frame5)->setRange(-10, 10);
    // The spinner values match the box texts 6, 5 and 6. Spinners that differ from their boxes
    // would step from the wrong place.
    f.UpDown5->setValue(6);
    f.UpDown6->setValue(5);
    f.UpDown7->setValue(6);
    for (QLineEdit *e : {f.TDark, f.TMean, f.TBright})
        narrow(e);
    row(b, 0, {f.ChDark, pack(f.Frame5, {f.TDark, f.UpDown5})});
    row(b, 1, {f.ChMean, pack(f.Frame5, {f.TMean, f.UpDown6})});
    row(b, 2, {f.ChBrigh, pack(f.Frame5, {f.TBright, f.UpDown7})});
    b->setRowStretch(3, 1);
    // As with Frame4, the three spinners are disabled explicitly and stay off when Frame5 is
    // enabled. The boxes come back with the frame.
    disable({f.Frame5, f.UpDown5, f.UpDown6, f.UpDown7});

    g->addWidget(f.ChAdjust, 0, 0);
    g->addWidget(f.Frame4, 1, 0);
    g->addWidget(f.ChColorBalance, 0, 1);
    g->addWidget(f.Frame5, 1, 1);
    // Column 2 takes the spare width, which keeps both frames at the left.
    g->setColumnStretch(2, 1);
    g->setRowStretch(1, 1);
}

void buildAdvancedTab(FPub &f, QWidget *page)
{
    auto *h = new QHBoxLayout(page);
    h->setContentsMargins(6, 6, 6, 6);
    // The video settings are unlocked by their box, as the colour
    // adjustment is by its own; until then they keep their start values.
    auto *video = new QWidget(page);
    auto *v = new QVBoxLayout(video);
    v->setContentsMargins(0, 0, 0, 0);
    make(f.ChVedio, "ChVedio", video)->setText(u8("视频设置"));
    make(f.Frame7, "Frame7", video)->setTitle(u8("视频设置："));
    v->addWidget(f.ChVedio);
    v->addWidget(f.Frame7, 1);
    auto *g = grid(f.Frame7);
    make(f.CmbSizeCut, "CmbSizeCut", f.Frame7);
    editable(f.CmbSizeCut);
    // These sizes use the multiplication sign, unlike the "x" in CmbOutSize. Code that parses one
    // list cannot assume the other's separator.
    fill(f.CmbSizeCut,
         u8list({"0×0",      "720×960",  "640×480 ", "1920×1080", "540×960 ",       "480×480",
                 "144×204",  "176×112",  "176×144",  "216×360",   "252×360",        "288×432",
                 "320×240",  "352×240",  "352×288",  "352×480",   "352×576",        "360×504",
                 "72×104",   "720×480",  "720×576",  "792×1008",  "800×600",        "1024×768",
                 "1280×760", "1280×768", "1360×768", "1366×768",  "当前屏幕分辨率", "自定义"}));
    // As with CmbOutSize, the start text matches item 0 but no index is chosen.
    f.CmbSizeCut->setEditText(u8("0×0"));
    f.CmbSizeCut->setToolTip(u8("0×0代表不进行尺寸重设"));
    make(f.TBits, "TBits", f.Frame7)->setText(QStringLiteral("0"));
    narrow(f.TBits, 60);
    f.TSpeedV[0] = new QLineEdit(QStringLiteral("10"), f.Frame7);
    f.TSpeedV[1] = new QLineEdit(QStringLiteral("10"), f.Frame7);
    // Both speed boxes share the objectName TSpeedV. The dynamic property "index", 0 or 1, tells
    // them apart.
    for (QLineEdit *e : f.TSpeedV) {
        e->setObjectName(QStringLiteral("TSpeedV"));
        narrow(e);
    }
    f.TSpeedV[0]->setProperty("index", 0);
    f.TSpeedV[1]->setProperty("index", 1);
    make(f.CmbFrms, "CmbFrms", f.Frame7);
    row(g, 0, {text("尺寸重设：", f.Frame7), f.CmbSizeCut});
    row(g, 1, {text("码率：", f.Frame7), pack(f.Frame7, {f.TBits})});
    row(g, 2, {text("速度范围：", f.Frame7),
               pack(f.Frame7, {f.TSpeedV[0], text("-", f.Frame7), f.TSpeedV[1]})});
    row(g, 3, {text("帧率：", f.Frame7), pack(f.Frame7, {f.CmbFrms})});
    g->setRowStretch(4, 1);
    // The whole settings frame starts disabled. ChVedio sits outside it, so it can still be
    // ticked.
    f.Frame7->setEnabled(false);
    h->addWidget(video, 2);

    auto *job = group("任务：", page);
    g = grid(job);
    make(f.TTimeOut, "TTimeOut", job)->setText(QStringLiteral("1800"));
    narrow(f.TTimeOut, 60);
    row(g, 0, {text("单个任务超时(秒)：", job), pack(job, {f.TTimeOut})});
    g->setRowStretch(1, 1);
    h->addWidget(job, 2);
    h->addStretch(3);
}

// Controls that are never shown: the version text, the parallel lists of
// the font and colour tables, and the painting surfaces.
void buildHidden(FPub &f, QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    v->addWidget(text("(保留)", page));
    v->addStretch(1);

    make(f.TV, "TV", page)->setText(QStringLiteral("081"));
    make(f.CmbFontFile, "CmbFontFile", page);
    make(f.CmbColorName, "CmbColorName", page);
    make(f.CmbColorValue, "CmbColorValue", page);
    QStringList names, values;
    for (const NamedColour &c : kColours) {
        // Each name is resolved through Qt's named-colour table and stored as "r,g,b"; for
        // example, "white" becomes "255,255,255". The order follows kColours, like CmbColor.
        const QColor rgb = QColor::fromString(QLatin1String(c.name));
        names << QLatin1String(c.name);
        values << QStringLiteral("%1,%2,%3").arg(rgb.red()).arg(rgb.green()).arg(rgb.blue());
    }
    fill(f.CmbColorName, names);
    fill(f.CmbColorValue, values);
    make(f.PBackup, "PBackup", page);
    make(f.PCanvas, "PCanvas", page);
    make(f.PColor, "PColor", page);
    // The folder scan's own object keeps its name here; it is no control.
    make(f.LS, "LS", page);
    // All of these are hidden. Only the placeholder label is in the page layout, so these widgets
    // are never laid out.
    for (QWidget *w : std::initializer_list<QWidget *>{f.TV, f.CmbFontFile, f.CmbColorName,
                                                       f.CmbColorValue, f.PBackup, f.PCanvas,
                                                       f.PColor, f.LS})
        w->hide();
}

void buildPlayerTab(FPub &f, QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    // The layout is made now so that Player() can add the video widget to it later.
    v->setContentsMargins(4, 4, 4, 4);
    // The player and its picture are made when they are first used
    // (Player()): making either loads the media library, which talks on
    // the standard streams and takes time at every start.
    f.wmpPage = page;
}

} // namespace

// Creates the video widget and the player on the first call and returns the same player on every
// later call. The widget joins the page's layout only when the page and its layout exist;
// buildPlayerTab gives the page one.
QMediaPlayer *FPub::Player()
{
    if (!wmp) {
        wmpVideo = new QVideoWidget(wmpPage);
        wmpVideo->setObjectName(QStringLiteral("wmpVideo"));
        if (wmpPage && wmpPage->layout())
            wmpPage->layout()->addWidget(wmpVideo);
        // The player's parent is the window, so it is deleted with the window.
        wmp = new QMediaPlayer(this);
        wmp->setObjectName(QStringLiteral("wmp"));
        wmp->setVideoOutput(wmpVideo);
    }
    return wmp;
}

// Builds every control and sets every member pointer the window code uses. It runs once, before
// any code touches those pointers, which stay null until then.
void FPub::createForm()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *root = new QVBoxLayout(central);
    root->setContentsMargins(6, 4, 6, 2);
    root->setSpacing(4);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    root->addLayout(top);
    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    top->addLayout(left, 1);
    buildLists(*this, central, left);
    buildPreview(*this, central);
    // buildPreview only makes Frame3; its place is given here, between the lists and the buttons.
    // Top alignment keeps the fixed-size frame from being centred vertically.
    top->addWidget(Frame3, 0, Qt::AlignTop);
    auto *right = new QVBoxLayout;
    right->setSpacing(4);
    top->addLayout(right, 0);
    buildOperations(*this, central, right);

    make(Frame2, "Frame2", central)->setTitle(u8("参数设置："));
    auto *f2 = new QVBoxLayout(Frame2);
    f2->setContentsMargins(6, 2, 6, 6);
    f2->setSpacing(4);
    auto *modeRow = new QHBoxLayout;
    modeRow->addWidget(text("处理方式：", Frame2));
    make(CmbMatch, "CmbMatch", Frame2);
    // Item texts are numbered from 1, so the mode number is the index plus one; "8.图片阵列拼合" is
    // index 7.
    fill(CmbMatch, u8list({"1.每个前景视频跟每个背景视频依次配对叠加",
                           "2.前景视频跟背景视频按顺序一一对应配对叠加",
                           "3.固定的前景视频叠加到随机的背景图上(含字幕)",
                           "4.每个前景视频跟随机背景视频配对叠加",
                           "5.固定的前景图叠加到随机的背景图上(含字幕)",
                           "6.固定的前景图按顺序叠加到背景图上(含字幕)", "7.视频多路合成",
                           "8.图片阵列拼合", "9.一个主视频跟每一张融合图片依次配对生成系列视频",
                           "10.前景幕布视频+背景视频+前景抠图+视频播放高级设置"}));
    CmbMatch->setMinimumWidth(420);
    modeRow->addWidget(CmbMatch);
    // Shown only while the general page is chosen.
    make(ChReboot, "ChReboot", Frame2)->setText(u8("每满1小时自动重启续做(防卡顿)"));
    modeRow->addSpacing(16);
    modeRow->addWidget(ChReboot);
    modeRow->addStretch(1);
    f2->addLayout(modeRow);

    SSTab1 = new TabControl(Frame2);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    f2->addWidget(SSTab1, 1);
    QList<QWidget *> pages;
    // The pages are created in kTabs order and collected, so each builder below receives its page
    // by position.
    for (const char *t : kTabs) {
        auto *page = new QWidget(SSTab1);
        SSTab1->addTab(page, u8(t));
        pages << page;
    }
    buildGeneralTab(*this, pages[0]);
    buildFixedTab(*this, pages[1]);
    buildTilingTab(*this, pages[2]);
    buildSubtitleTab(*this, pages[3]);
    buildBlendTab(*this, pages[4]);
    buildColourTab(*this, pages[5]);
    buildAdvancedTab(*this, pages[6]);
    buildHidden(*this, pages[7]);
    buildPlayerTab(*this, pages[8]);
    root->addWidget(Frame2, 1);

    Stb = new PanelStatusBar(6, this);
    Stb->setObjectName(QStringLiteral("Stb"));
    setStatusBar(Stb);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // A one-second interval. The timer is not started here.
    Timer1->setInterval(1000);

    // The starting window size. The fixed-size preview and the grids' minimum heights set how
    // small the window can get.
    resize(1360, 720);
}
