#pragma once

namespace KavriFuzz
{
// Makes the shipped sensor catalogue the datasheet manager's document; fails the run without it.
void LoadShippedCatalogue();
} // namespace KavriFuzz
