#include "answer_key.h"

#include "page_table.h"

namespace quiz {

// The key is carried on each question's row of the page table.
std::optional<OptionChoice> AnswerKey(std::int16_t pageIndex)
{
    const PageContent* page = FindPage(pageIndex);
    return page == nullptr ? std::nullopt : page->Key;
}

}  // namespace quiz
