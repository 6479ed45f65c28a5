/*
 * Holds the quiz's content as one constant table, a row per page, and looks rows up by page
 * number. A row's position is its page number, so inserting or moving a row renumbers the pages
 * after it, and the page numbers used elsewhere must follow. Info and Question build every row but
 * the last, so a key always comes with its options. FindPage checks the number and returns a
 * pointer into the table itself, which callers neither own nor free.
 */
#include "page_table.h"

namespace quiz {

namespace {

using Button = ButtonContent;

using enum OptionChoice;

constexpr PageContent Info(std::u16string_view label, ButtonContent button)
{
    // Without a key, AnswerKey gives no value for the page, and leaving it earns no points.
    return {label, std::nullopt, button, std::nullopt};
}

// A question cannot be written without the option that scores on it.
constexpr PageContent Question(std::u16string_view label,
                               std::array<std::u16string_view, 3> options, OptionChoice key,
                               ButtonContent button)
{
    return {label, options, button, key};
}

}  // namespace

// The texts are the quiz's content to the code unit: blanks, quotation marks
// and all.
// clang-format off
const std::array<PageContent, PageCount> PageTable{
    Info(u"这是一个测试系统的简单实现", Button::SetTo(u"开始使用")),  // 0
    Info(u"欢迎来到澄枫学苑", Button::SetTo(u"开始测试")),            // 1
    Question(u"第1题 贾宝玉的“第一次”给了谁?  ",
             {u"A 袭人 ", u"B 晴雯 ", u"C 黛玉 "}, A, Button::SetTo(u"下一题")),  // 2
    Question(u"第2题 贾宝玉梦游太虚仙境时叫的“可卿”是谁的名字?  ",
             {u"A 贾珍的妻子 ", u"B 贾蓉的妻子 ", u"C 贾琏的妻子 "}, B, Button::Keep()),  // 3
    Question(u"第3题 二十三回贾宝玉在花园偷看的<会真记>其实就是?  ",
             {u"A 桃花扇 ", u"B 金瓶梅 ", u"C 西厢记 "}, C, Button::Keep()),  // 4
    Question(u"第4题 四十一回刘姥姥大观园酒醉误闯了谁的屋子?  ",
             {u"A 林黛玉 ", u"B 贾宝玉 ", u"  C 薛宝钗 "}, B, Button::Keep()),  // 5
    Question(u"第5题 风月宝鉴是赖头道士给谁的镜子?  ",
             {u"A 贾琏 ", u"B 贾珍 ", u"C 贾瑞 "}, C, Button::Keep()),  // 6
    Question(u"第6题 十二钗里被嫁给所谓的“中山狼”的人是谁?  ",
             {u"A 贾元春 ", u"B 贾迎春 ", u"C 贾探春 "}, B, Button::Keep()),  // 7
    Question(u"第7题 海棠诗社是在谁的住所里结成的?  ",
             {u"A 贾探春 ", u"B 史湘云 ", u"C 李纨 "}, C, Button::Keep()),  // 8
    Question(u"第8题 金钏是怎么死的?  ",
             {u"A 吞金 ", u"B 上吊 ", u"C 投井 "}, C, Button::Keep()),  // 9
    Question(u"第9题 二十八回贾宝玉与蒋玉是在谁设的宴会上认识的?  ",
             {u"A 宝玉自己 ", u"B 冯紫英 ", u"C 薛蟠 "}, B, Button::Keep()),  // 10
    Question(u"第10题 宝钗扑碟到滴翠亭外无意中听到丫鬟在说谁的坏话?  ",
             {u"A 贾蓉 ", u"B 贾芸 ", u"C 贾瑞 "}, B, Button::SetTo(u"交卷")),  // 11
    PageContent{std::nullopt, std::nullopt, Button::Hidden(), std::nullopt},  // 12: the result
};
// clang-format on

const PageContent* FindPage(std::int16_t pageIndex)
{
    // The check must precede the cast: -1 as std::size_t would be a huge index far outside the
    // table.
    if (pageIndex < 0 || pageIndex >= PageCount) {
        return nullptr;
    }
    return &PageTable[static_cast<std::size_t>(pageIndex)];
}

}  // namespace quiz
