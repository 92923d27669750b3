// The toolkit asks for the resource tree whenever a command surface opens and for one resource
// per trigger; both are read from the document each time. Target: the demo document's roots
// within 1 ms.

#include <benchmark/benchmark.h>

#include "actions/resource_tree.hpp"
#include "doc/seeds.hpp"

namespace {

using namespace chat::actions;

const crdt::Document& demo() {
  static const crdt::Document doc = [] {
    crdt::Document d;
    chat::doc::seed_demo_content(d);
    (void)d.get_heads();  // commit, as the toolkit does between frames
    return d;
  }();
  return doc;
}

const ResourceSnapshot kSnapshot{"u_me", "ws_acme", {{"u_maya", "Maya Chen", false}}};

void BM_root_resources_demo(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(root_resources(demo(), kSnapshot));
}
BENCHMARK(BM_root_resources_demo)->Unit(benchmark::kMicrosecond);

void BM_resource_for_demo_message(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(resource_for(demo(), kSnapshot, "chat.message:m_stage"));
}
BENCHMARK(BM_resource_for_demo_message)->Unit(benchmark::kMicrosecond);

void BM_resource_for_demo_conversation(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(resource_for(demo(), kSnapshot, "chat.channel:c_crit"));
}
BENCHMARK(BM_resource_for_demo_conversation)->Unit(benchmark::kMicrosecond);

}  // namespace
