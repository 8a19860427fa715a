/*
 * Builds one results section from a kind number and its hits, looking the title up once at
 * construction, so a later change to the public kind field leaves the old title standing.
 */
#include "app/UI/conversations/JTSearchResultSet.h"

#include <utility>

JTSearchResultSet::JTSearchResultSet(
    std::uint64_t searchType, std::vector<JTSearchResultObject> resultObjectArray)
    : searchType(searchType)
    , title(titleForSearchType(searchType))
    , resultObjectArray(std::move(resultObjectArray))
{
}

std::string JTSearchResultSet::titleForSearchType(std::uint64_t searchType)
{
    switch (searchType) {
    case std::uint64_t(JTSearchType::Session):
        return "聊天记录";
    case std::uint64_t(JTSearchType::Contacter):
        return "联系人";
    case std::uint64_t(JTSearchType::Task):
        return "事儿";
    default:
        return {};
    }
}
