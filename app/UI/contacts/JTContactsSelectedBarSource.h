// The people a selected-people bar shows, in bar order. The bar asks selectedCount() at the
// start of every redraw and selectedPersonAt() only for the avatars in sight, so a source of
// tens of thousands of people may make a person's record when he is first asked for. Main
// thread only.
#pragma once

#include "app/api/models/JTModels.h"

#include <cstddef>
#include <memory>

class JTContactsSelectedBarSource {
public:
    virtual ~JTContactsSelectedBarSource() = default;

    [[nodiscard]] virtual std::size_t selectedCount() = 0;
    // `index` is below the last selectedCount(); never nullptr, and the same object for the
    // same person while he stays chosen.
    [[nodiscard]] virtual std::shared_ptr<JTContacter> selectedPersonAt(std::size_t index) = 0;
};
