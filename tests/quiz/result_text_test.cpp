/*
 * Checks the result page's sentence for ordinary scores, a negative one and both ends of the
 * 16-bit range.
 */
#include <gtest/gtest.h>

#include "quiz/result_text.h"

namespace {

struct ResultCase {
    const char* Name;
    std::int16_t Score;
    std::u16string_view Expected;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.Name; }

class ResultTextTest : public testing::TestWithParam<ResultCase> {};

TEST_P(ResultTextTest, ReadsAsTheQuizShowsIt)
{
    EXPECT_EQ(quiz::ResultText(GetParam().Score), GetParam().Expected);
}

// The character before the digits is a space for zero and above and the minus sign below zero: 70
// gives " 70" and -30 gives "-30", so both texts have equal length.
INSTANTIATE_TEST_SUITE_P(Scores, ResultTextTest,
                         testing::Values(ResultCase{"Zero", 0, u"您的得分是 0分"},
                                         ResultCase{"Seventy", 70, u"您的得分是 70分"},
                                         ResultCase{"Hundred", 100, u"您的得分是 100分"},
                                         ResultCase{"Negative", -30, u"您的得分是-30分"},
                                         ResultCase{"Largest", 32767, u"您的得分是 32767分"},
                                         ResultCase{"Smallest", -32768, u"您的得分是-32768分"}),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
