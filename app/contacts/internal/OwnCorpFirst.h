// The people of a read in first-seen order, where the own corp's row of someone first met in a
// related corp takes his place: the rule every list of people across corps follows. Not
// thread-safe; used inside one read.
#pragma once

#include "app/contacts/internal/TextNumbering.h"

#include <string_view>
#include <utility>
#include <vector>

namespace contacts::internal {

template <class T> class OwnCorpFirst {
public:
    // Keeps make() for person `id` when he is new, or when `own` and his kept row is not the
    // own corp's; make() runs only then.
    template <class Make> void offer(std::string_view id, bool own, Make&& make)
    {
        auto [number, fresh] = seen_.insert(id);
        if (fresh) {
            values_.push_back(make());
            own_.push_back(own);
        } else if (own && !own_[number]) {
            values_[number] = make();
            own_[number] = true;
        }
    }

    [[nodiscard]] std::vector<T> take() && { return std::move(values_); }

private:
    TextNumbering seen_;
    std::vector<bool> own_;
    std::vector<T> values_;
};

}  // namespace contacts::internal
