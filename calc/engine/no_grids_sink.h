#pragma once

#include <memory>
#include <string>
#include <vector>

#include "calc/engine/temperature_sink.h"
#include "calc/grid/output_set.h"

namespace zorvale {

// The sink of a run that writes no grid, only files beside the pass (a cross-validation table
// alone): it takes every month's values and keeps none, and puts the files it adopts in place
// together, all or none.
class NoGridsSink : public TemperatureSink {
  public:
    // Null with one line in `error` when the set cannot be made.
    static std::unique_ptr<NoGridsSink> Create(std::string& error) {
        std::unique_ptr<OutputSet> set = OutputSet::Create({}, error);
        if (!set) return nullptr;
        return std::unique_ptr<NoGridsSink>(new NoGridsSink(std::move(set)));
    }

    bool takesLines() const override { return false; }
    bool WriteLines(std::size_t, const char*, std::size_t) override { return false; }
    bool WriteValues(std::size_t, float*, std::size_t) override { return true; }
    bool Finish() override { return true; }
    void Adopt(std::unique_ptr<OutputFile> file) override { set_->Add(std::move(file)); }
    bool Commit(std::vector<std::string>& replaced) override {
        const bool committed = set_->Commit();
        replaced.insert(replaced.end(), set_->replaced().begin(), set_->replaced().end());
        return committed;
    }
    const std::string& error() const override { return set_->error(); }

  private:
    explicit NoGridsSink(std::unique_ptr<OutputSet> set) : set_(std::move(set)) {}
    std::unique_ptr<OutputSet> set_;
};

}  // namespace zorvale
