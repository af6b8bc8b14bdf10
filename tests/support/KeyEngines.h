#pragma once

#include "platform/AudioFilterTexts.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

// Both engines of the key filter, for suites that must hold on each:
//   INSTANTIATE_TEST_SUITE_P(KeyEngines, Suite, BothKeyEngines(),
//                            [](const auto& info) { return KeyEngineName(info); });
inline std::string KeyEngineName(KeyEngine engine)
{
    return engine == KeyEngine::Faster ? "Faster" : "Finer";
}

inline std::string KeyEngineName(const ::testing::TestParamInfo<KeyEngine>& info)
{
    return KeyEngineName(info.param);
}

inline auto BothKeyEngines()
{
    return ::testing::Values(KeyEngine::Finer, KeyEngine::Faster);
}

inline void PrintTo(KeyEngine engine, std::ostream* out)
{
    *out << KeyEngineName(engine);
}
