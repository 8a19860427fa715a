// A cell of the home page's function grid and of the skins grid. The pages fill its content
// view themselves; `backIV` is kept for them and stays empty. Main thread only.
#pragma once

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/ImageView.h"

#include <memory>
#include <string>

class homeCollectionViewCell : public ui::CollectionViewCell {
public:
    using ui::CollectionViewCell::CollectionViewCell;
    [[nodiscard]] std::string className() const override { return "homeCollectionViewCell"; }

    std::weak_ptr<ui::ImageView> backIV;
};
