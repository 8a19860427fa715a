// The related corps of the current corp: those whose address books are downloaded (section 0)
// and the others (section 1), the edit mode's selection, downloads and deletions. Headless:
// the screen draws rows and toasts from it. The contacts store and the corp are those current
// when the model is made. Downloads run at the same time and may finish in any order; each
// success updates the lists when it lands. Main thread only; completions on the main queue.
#pragma once

#include "app/api/JTPlatformAPI.h"
#include "app/api/models/JTModels.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class JTContactsDatabase;

class PXRelateCorpListModel : public std::enable_shared_from_this<PXRelateCorpListModel> {
public:
    using Corps = std::vector<PXRelateCorpInfoModel>;
    // A row's mark in edit mode.
    static constexpr int kUnselected = 1;
    static constexpr int kSelected = 2;
    static constexpr long kDownloadedSection = 0;
    static constexpr long kOtherSection = 1;

    // Fetches a related corp's whole address book into the store (the service layer's full
    // download by default).
    using Downloader = std::function<void(const std::string& corpID,
        const std::string& relateCorpID, std::function<void()> success, JTFailureBlock failure)>;
    using Done = std::function<void(bool ok)>;

    [[nodiscard]] static std::shared_ptr<PXRelateCorpListModel> create(
        Corps downloaded, Corps others, Downloader downloader = nullptr);
    PXRelateCorpListModel(const PXRelateCorpListModel&) = delete;
    PXRelateCorpListModel& operator=(const PXRelateCorpListModel&) = delete;

    [[nodiscard]] const Corps& downloaded() const { return downloaded_; }
    [[nodiscard]] const Corps& others() const { return others_; }
    [[nodiscard]] const Corps& corps(long section) const;
    [[nodiscard]] bool isEdit() const { return isEdit_; }
    [[nodiscard]] bool isSelectAll() const { return isSelectAll_; }
    // kSelected or kUnselected for each row of the section (empty for any other section).
    [[nodiscard]] const std::vector<int>& selectTypes(long section) const;
    [[nodiscard]] int selectType(long section, long row) const;
    [[nodiscard]] const Corps& selection(long section) const;
    [[nodiscard]] int downloadsInFlight() const { return inFlight_; }

    // Edit mode on or off; the selection is kept for the next time, select-all is forgotten.
    void toggleEdit();
    // Flips the mark of one row in edit mode.
    void toggleSelection(long section, long row);
    // Selects every row of both sections, or, right after doing so, none.
    void selectAll();

    // Downloads the related corp `relateCorpID`. On success it is recorded as downloaded, the
    // downloaded list is read again from the store (fresh counts) and it leaves section 1;
    // done(true). A failure changes nothing; done(false).
    void download(const std::string& relateCorpID, Done done);
    // Downloads every selected corp of section 1, each on its own; `done` runs once per corp.
    void downloadSelected(const Done& done);
    // Deletes the selected downloaded corps from the store; each moves to the end of section 1.
    // Edit mode ends and the selection empties. False when nothing downloaded was selected.
    bool deleteSelected();

private:
    PXRelateCorpListModel(Corps downloaded, Corps others, Downloader downloader);
    void refreshSelectTypes();

    Corps downloaded_;
    Corps others_;
    Corps downloadedSelection_;
    Corps otherSelection_;
    std::vector<int> downloadedTypes_;
    std::vector<int> otherTypes_;
    bool isEdit_ = false;
    bool isSelectAll_ = false;
    int inFlight_ = 0;
    std::string corpID_;
    std::shared_ptr<JTContactsDatabase> store_;
    Downloader downloader_;
};
