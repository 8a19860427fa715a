// A cloud file record carried through JTWebViewController::fileModel, which holds objects of
// the foundation's kind, to the download screen its button opens.
#pragma once

#include "app/api/models/JTWorkRecords.h"

#include "platform/foundation/Value.h"

#include <memory>

namespace workappsparts {

class CloudFileBox final : public foundation::Object {
public:
    explicit CloudFileBox(std::shared_ptr<JTCloudFileModel> file)
        : model(std::move(file))
    {
    }
    [[nodiscard]] std::string className() const override { return "JTCloudFileModel"; }

    std::shared_ptr<JTCloudFileModel> model;
};

}  // namespace workappsparts
