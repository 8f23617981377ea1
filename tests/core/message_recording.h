// SPDX-License-Identifier: MIT
#pragma once

#include "messages.h"
#include "regional.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A fixture that records the car's messages instead of showing them, under the German decimal
// separator, and restores both process-wide settings afterwards.
class MessageRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = autocore::setMessageHandler(
            [this](const std::string& text) { messages.push_back(text); });
        autocore::setDecimalSeparator(",");
    }
    void TearDown() override {
        autocore::setMessageHandler(previous_);
        autocore::setDecimalSeparator(".");
    }

    std::vector<std::string> messages;

private:
    autocore::MessageHandler previous_;
};
