/*
 * Draws the vault as text rows from the latest feed: the active dinosaur first when there is one,
 * then the slots in feed order, all through the same row function.
 */
#include "panels/storage_panel.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "ui/dino_color.hpp"
#include "ui/number_format.hpp"
#include "ui/palette.hpp"
#include "ui/text_style.hpp"

void vault_row(const VaultDino& entry) {
  Row row(line_height({}));
  if (entry.slot) label(fmt::format("Slot {}", *entry.slot), {.monospace = true, .weak = true});
  // Either sign of an empty slot ends the row here, so the species dereferenced below is known to
  // be present.
  if (entry.state == "empty" || !entry.species) {
    label("empty", {.weak = true});
    return;
  }
  label(*entry.species, {.colour = species_color(*entry.species)});
  if (entry.growth) label(percent(*entry.growth));
  // A count of zero is left out just like a missing one.
  if (entry.mutation_count && *entry.mutation_count != 0)
    label(fmt::format("{} mut", *entry.mutation_count), {.colour = palette::accent});
}

void storage_panel(bool interactive, const Feed* feed) {
  // Open exactly while interact mode is on.
  if (!forced_collapsing_header("Dinosaur vault", interactive)) return;
  ImGui::Indent();
  if (!feed || !feed->dinosaurs) {
    label("No vault data yet.", {.weak = true});
  } else {
    const Vault& vault = *feed->dinosaurs;
    if (vault.active) {
      label("Active", {.weak = true});
      vault_row(*vault.active);
      space(4);
    }
    for (const VaultDino& slot : vault.slots) vault_row(slot);
    space(4);
    label("Store / restore from the website for now.", {.small = true, .weak = true});
  }
  ImGui::Unindent();
}
