// The window on a screen of twice the usual density (QT_SCALE_FACTOR=2, set
// by the test's environment): every control keeps its designed place and
// size in logical pixels, is drawn with twice as many device pixels, and its
// text is drawn at that resolution, not enlarged from a low one.
#include <gtest/gtest.h>

#include <QApplication>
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

class HighDpi : public testing::Test {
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

TEST_F(HighDpi, ControlsKeepTheirLogicalPlaceAndDoubleTheirDevicePixels)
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

TEST_F(HighDpi, TextIsDrawnAtDeviceResolution)
{
    for (const char* name : {"Label1", "Option1", "Command1"}) {
        QWidget* control = window->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        const QImage drawn = control->grab().toImage();
        EXPECT_GT(DetailedInkShare(drawn), 0.05) << name << " looks enlarged, not drawn sharp";
    }
}

}  // namespace
