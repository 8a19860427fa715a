// What the moment detail tells whoever opened it: the counts after each comments answer, and
// that the moment is gone (deleted here, or refused with 1006). Main queue.
#pragma once

#include <cstdint>
#include <string>

class changeCommentToMomentListDelegate {
public:
    virtual ~changeCommentToMomentListDelegate() = default;
    virtual void changeCommentToMomentList(
        std::int32_t commentNum, std::int32_t likeNum, const std::string& momentId)
        = 0;
    virtual void reloadTableViewAfterDelete(const std::string& momentId) = 0;
    // Opened to comment: the opener's comment button goes back to its resting look.
    virtual void recoveryCommentBtnStatus() { }
};
