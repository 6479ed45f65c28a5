// Which of Qt's messages mean a lost display, and the report each gets.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "winsys/qt/lost_display.h"

namespace {

struct MessageCase {
    const char* Name;
    const char* QtMessage;
    std::optional<std::u16string> Report;
};
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.Name; }

class LostDisplayMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(LostDisplayMessage, GetsItsReport)
{
    EXPECT_EQ(winsys::LostDisplayReport(QString::fromUtf8(GetParam().QtMessage)),
              GetParam().Report);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, LostDisplayMessage,
    testing::Values(
        MessageCase{"X11", "The X11 connection broke (error 1). Did the X11 server die?",
                    u"运行时错误：与 X11 显示服务器的连接已断开"},
        MessageCase{"WaylandGone", "The Wayland connection broke. Did the Wayland compositor die?",
                    u"运行时错误：与 Wayland 合成器的连接已断开"},
        // The cause Qt names is the detail, as in every run-time error's report.
        MessageCase{"WaylandFatal", "The Wayland connection experienced a fatal error: Protocol error",
                    u"运行时错误：与 Wayland 合成器的连接出现致命错误\n\nProtocol error"},
        // Other warnings go on to Qt; the program does not end on them.
        MessageCase{"OtherXcbWarning", "QXcbConnection: XCB error: 3 (BadWindow)", std::nullopt},
        MessageCase{"WordsInsideAnother", "warning: The X11 connection broke", std::nullopt}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
