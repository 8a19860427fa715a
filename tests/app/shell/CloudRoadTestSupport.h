// For the roads from launch into the cloud disk: the "发现" tab, its cloud tile and the folder
// lists, walked as a finger does. Each step waits on the virtual clock until its screen is up
// and loaded, and answers null (with a failure) when it does not come.
#pragma once

#include "app/UI/workapps/JTCloudDiscViewController.h"
#include "app/UI/workapps/JTCloudFileDataViewController.h"
#include "tests/app/shell/ShellServicesTestSupport.h"

#include "platform/ui/Drive.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

namespace shelltest {

class CloudRoadTest : public ShellServicesRoadTest {
protected:
    // The "发现" tab of the shown main screens, tapped: its page once its grid is there.
    std::shared_ptr<JTCloudDiscViewController> openDiscoverPage()
    {
        auto tabs = shownTabBar();
        EXPECT_TRUE(tabs);
        if (!tabs)
            return nullptr;
        tapTab(*tabs, kDiscoverTab);
        std::shared_ptr<JTCloudDiscViewController> page;
        EXPECT_TRUE(settle([&] {
            page = top<JTCloudDiscViewController>();
            return page && page->cloudDiscRootList();
        }));
        return page;
    }

    // The page's cloud tile, tapped: the root folder's list once loaded.
    std::shared_ptr<JTCloudFileDataViewController> openCloudRoot(JTCloudDiscViewController& page)
    {
        auto tile = page.cloudDiscRootList()->cellForItemAtIndexPath({ 0, 0 });
        if (!tile || !ui::drive::tap(*tile)) {
            ADD_FAILURE() << "the cloud tile takes no tap";
            return nullptr;
        }
        return loadedList();
    }

    // A tap on the row of `list` that shows the file `name`.
    bool tapFile(JTCloudFileDataViewController& list, const std::string& name)
    {
        const auto& files = list.files();
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (files[i]->fileName != name)
                continue;
            const ui::IndexPath path { 0, static_cast<long>(i) };
            list.tableView()->scrollToRow(path, ui::TableViewScrollPosition::Middle, false);
            window->layoutIfNeeded();
            auto cell = list.tableView()->cellForRowAtIndexPath(path);
            return cell && ui::drive::tap(*cell);
        }
        return false;
    }

    // The folder list on top once its load has ended.
    std::shared_ptr<JTCloudFileDataViewController> loadedList()
    {
        std::shared_ptr<JTCloudFileDataViewController> list;
        EXPECT_TRUE(settle([&] {
            list = top<JTCloudFileDataViewController>();
            return list && !list->isLoading() && !list->files().empty();
        }));
        return list;
    }

    // The row of `parent` that shows the folder `name`, tapped: that folder's own list once
    // loaded.
    std::shared_ptr<JTCloudFileDataViewController> openSubfolder(
        JTCloudFileDataViewController& parent, const std::string& name)
    {
        if (!tapFile(parent, name)) {
            ADD_FAILURE() << "no row " << name;
            return nullptr;
        }
        std::shared_ptr<JTCloudFileDataViewController> folder;
        EXPECT_TRUE(settle([&] {
            folder = top<JTCloudFileDataViewController>();
            return folder && folder.get() != &parent && !folder->isLoading()
                && !folder->files().empty();
        }));
        return folder;
    }
};

}  // namespace shelltest
