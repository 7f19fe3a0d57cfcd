// "宝贝信息.txt": an item's facts as lines a seller reads ("标题：…", "颜色分类：红色 → 7.jpg"),
// read back, and merged so that a fact an earlier page gave is kept when a later one is silent.
#pragma once

#include "engine/store_step.h"
#include "engine/todays/item_facts.h"

namespace taotu {

// The file's lines, each "LABEL：VALUE" ending in "\r\n", facts the page did not give left out;
// a choice's picture is the file it was stored as (or its address when it is on no disk).
Text factsFileText(const ItemFacts& facts);
// What factsFileText wrote; lines it does not know are passed over.
ItemFacts parsedFactsFile(const Text& text);
// Every fact of newer, and each fact of older that newer does not give: a title, shop or price
// newer lacks, a choice it does not name, a choice's picture it does not know.
ItemFacts mergedFacts(const ItemFacts& older, const ItemFacts& newer);
// The facts merged over those the file at path holds, written there (through the store step,
// whole or not at all) when that changes the file; gives what the file now says.
ItemFacts updatedFactsFile(StoreStep& store, const Text& path, const ItemFacts& facts);

}  // namespace taotu
