// The Qt window as a desktop sees it: its id and icon, and its look on a
// screen of twice the usual density.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <array>

#include "window/form1.h"
#include "winsys/qt/qt_window_system.h"

namespace {

constexpr qreal Scale = 2.0;

struct Placed {
    const char* Name;  // "" for the window itself
    QRect Logical;     // the design at 96 DPI; the window's relative to the screen
};

// Question 1: every control shown, with Chinese text.
constexpr std::int16_t QuestionPage = 2;

const std::array<Placed, 6> Design{{
    {"", {204, 230, 508, 352}},
    {"Label1", {40, 24, 433, 65}},
    {"Option1", {32, 104, 441, 41}},
    {"Option2", {32, 160, 441, 41}},
    {"Option3", {32, 216, 441, 41}},
    {"Command1", {72, 288, 105, 33}},
}};

// Of the aligned 2x2 blocks of device pixels that hold ink, the share that
// is not one flat colour. An image drawn at half resolution and enlarged has
// none; text drawn at full resolution has many.
double DetailedInkShare(const QImage& image)
{
    const QRgb background = image.pixel(0, 0);
    int ink = 0;
    int detailed = 0;
    for (int y = 0; y + 1 < image.height(); y += 2) {
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const std::array<QRgb, 4> block{image.pixel(x, y), image.pixel(x + 1, y),
                                            image.pixel(x, y + 1), image.pixel(x + 1, y + 1)};
            bool anyInk = false;
            bool flat = true;
            for (QRgb pixel : block) {
                anyInk = anyInk || pixel != background;
                flat = flat && pixel == block[0];
            }
            ink += anyInk ? 1 : 0;
            detailed += anyInk && !flat ? 1 : 0;
        }
    }
    return ink == 0 ? 0.0 : static_cast<double>(detailed) / ink;
}

// Set before the window system starts Qt: a screen at scale factor 2, and
// no installed icon theme that could stand in for the icon built in.
struct HighDpiScreenWithoutIconTheme {
    HighDpiScreenWithoutIconTheme()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_SCALE_FACTOR", "2");
        qputenv("XDG_DATA_DIRS", "/nonexistent");
        qputenv("XDG_DATA_HOME", "/nonexistent");
    }
};

class QtDesktop : public testing::Test, private HighDpiScreenWithoutIconTheme {
protected:
    void SetUp() override
    {
        ws.Show(form);
        window = ws.WindowOf(form);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->devicePixelRatio(), Scale) << "high-DPI scaling is off";
    }

    winsys::QtWindowSystem ws;
    window::Form1 form{ws, {.PageIndex = QuestionPage}};
    QWidget* window = nullptr;
};

// The desktop entry's id, and the icon drawn by the build at each size.
TEST_F(QtDesktop, WindowCarriesTheDesktopIdAndTheIcon)
{
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral(QUIZ_APP_ID));
    const QIcon icon = window->windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48, 64, 128}) {
        const QImage drawn(
            QStringLiteral(QUIZ_ICON_DIR "/%1x%1/apps/" QUIZ_APP_ID ".png").arg(size));
        ASSERT_FALSE(drawn.isNull()) << size;
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
        const QImage shown = icon.pixmap(QSize(size, size), 1.0).toImage();
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
                  drawn.convertToFormat(QImage::Format_ARGB32))
            << size;
    }
}

// Every control keeps its designed place and size in logical pixels and is
// drawn with twice as many device pixels.
TEST_F(QtDesktop, ControlsKeepTheirLogicalPlaceAndDoubleTheirDevicePixels)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Form1"));

    for (const Placed& placed : Design) {
        QWidget* widget = *placed.Name == '\0'
                              ? window
                              : window->findChild<QWidget*>(QString::fromLatin1(placed.Name));
        ASSERT_NE(widget, nullptr) << placed.Name;
        EXPECT_EQ(widget->geometry(), placed.Logical) << placed.Name;
        const QPixmap drawn = widget->grab();
        EXPECT_EQ(drawn.devicePixelRatio(), Scale) << placed.Name;
        EXPECT_EQ(drawn.size(), placed.Logical.size() * Scale) << placed.Name;
    }
}

// Text is drawn at device resolution, not enlarged from a low one.
TEST_F(QtDesktop, TextIsDrawnAtDeviceResolution)
{
    for (const char* name : {"Label1", "Option1", "Command1"}) {
        QWidget* control = window->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        const QImage drawn = control->grab().toImage();
        EXPECT_GT(DetailedInkShare(drawn), 0.05) << name << " looks enlarged, not drawn sharp";
    }
}

}  // namespace
