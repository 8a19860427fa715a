// The root view of a task's discussion: a plain view whose hit test asks its delegate first,
// so the screen can hold every touch while the task's name is being edited.
#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

class JTTaskChatView;

class TaskChatViewDelegate {
public:
    virtual ~TaskChatViewDelegate() = default;
    // The view that takes a touch at `p` (the root's coordinates); nullptr: the usual hit test.
    [[nodiscard]] virtual std::shared_ptr<ui::View> taskChatViewHitTest(JTTaskChatView&, ui::Point)
    {
        return nullptr;
    }
};

class JTTaskChatView : public ui::View {
public:
    using ui::View::View;
    [[nodiscard]] std::string className() const override { return "JTTaskChatView"; }

    void setDelegate(std::weak_ptr<TaskChatViewDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }

    // Overrides of View:
    [[nodiscard]] std::shared_ptr<ui::View> hitTest(ui::Point p) override
    {
        if (isHidden() || !isUserInteractionEnabled())
            return nullptr;
        if (auto d = delegate_.lock()) {
            if (auto hit = d->taskChatViewHitTest(*this, p))
                return hit;
        }
        return ui::View::hitTest(p);
    }

private:
    std::weak_ptr<TaskChatViewDelegate> delegate_;
};
