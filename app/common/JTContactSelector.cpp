#include "app/common/JTContactSelector.h"

#include <utility>

namespace {
JTContactSelector::Factory& factory()
{
    static JTContactSelector::Factory installed;
    return installed;
}
}  // namespace

void JTContactSelector::install(Factory f)
{
    factory() = std::move(f);
}

std::shared_ptr<ui::ViewController> JTContactSelector::make(JTContactSelectorRequest request)
{
    if (!factory())
        return nullptr;
    return factory()(std::move(request));
}
