// Scrolling a 10,000-row table by one screen per frame: set the offset, then lay out (cells
// that left go to the pool, the rows that entered are configured). The goal is under 2 ms a
// frame on the 375 x 667 screen; drawing is measured by the render benchmark, not here.
#include "platform/ui/TableView.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    long numberOfRowsInSection(ui::TableView&, long) override { return 10000; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& t, ui::IndexPath p) override
    {
        auto cell = t.dequeueReusableCell("row");
        cell->textLabel().setText("同事" + std::to_string(p.row));
        cell->detailTextLabel().setText("研发部");
        cell->accessoryType = ui::TableViewCellAccessory::DisclosureIndicator;
        return cell;
    }
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath p) override
    {
        return p.row % 7 == 0 ? 64.0 : 54.0;
    }
};

void BM_ScrollTableOneScreenPerFrame(benchmark::State& state)
{
    auto table = std::make_shared<ui::TableView>(ui::Rect { 0, 0, 375, 667 });
    table->registerCellFactory("row", [](const std::string& id) {
        return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, id);
    });
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->layoutIfNeeded();
    double y = 0;
    for (auto _ : state) {
        y += 667;
        if (y > table->maximumOffset().y)
            y = 0;
        table->setContentOffset({ 0, y });
        table->layoutIfNeeded();
        benchmark::DoNotOptimize(table->visibleCells().size());
    }
}
BENCHMARK(BM_ScrollTableOneScreenPerFrame)->Unit(benchmark::kMillisecond);

// Building the geometry of all 10,000 rows once, as reloadData does.
void BM_ReloadTenThousandRows(benchmark::State& state)
{
    auto table = std::make_shared<ui::TableView>(ui::Rect { 0, 0, 375, 667 });
    table->registerCellFactory("row", [](const std::string& id) {
        return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, id);
    });
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    table->setDelegate(rows);
    for (auto _ : state) {
        table->reloadData();
        benchmark::DoNotOptimize(table->contentSize().height);
    }
}
BENCHMARK(BM_ReloadTenThousandRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
