/*
 * Carries out one fax run, either on its own (FaxRun) or from the main menu (MenuFaxRun). Both
 * show the banner, call ExportAndBuildBatch for the work itself and then write a closing message;
 * the menu form also saves the screen beforehand, waits for Esc and puts the screen back.
 */
#include "shell/fax_run.h"

#include "common/exit_codes.h"
#include "common/text_helpers.h"
#include "config/config_check.h"
#include "config/config_file.h"
#include "config/fax_config.h"
#include "faxrun/batch_builder.h"
#include "faxrun/caller_reply.h"
#include "faxrun/message_export.h"
#include "faxrun/rejection_record.h"
#include "platform/dos_clock.h"
#include "replies/reply_outbox.h"
#include "spool/run_setup.h"
#include "spool/work_list.h"
#include "shell/title_screen.h"
#include "ui/screen.h"

namespace tv::shell {
namespace {

constexpr int kBlankFg = 7;  // as a cleared screen

// Everything a run does between the banner and its closing message.
void ExportAndBuildBatch() {
  config::FaxConfig& cfg = config::TheConfig();
  config::CheckConfigForRun(cfg, config::LoadConfigForRun(cfg));
  spool::CompleteDirectories(cfg);
  const config::RunnerSettings settings = faxrun::RunnerSettingsForRun();
  const faxrun::CallerReplies replies = faxrun::CallerReplies::ForRun(cfg, settings);
  // Held until the function returns, so settling the work directory, exporting, building the batch
  // and posting all happen under it.
  const spool::RunLock lock;
  spool::SettleWorkDir(cfg);
  faxrun::RunRejections rejections(cfg);
  rejections.Prune(settings);
  // Old replies are dropped before the new requests are exported, with the limit the settings give
  // for the present time.
  replies::ReplyOutbox(cfg.FaxDir).DropPostedBefore(settings.ListedSince(platform::SecondsNow()));
  faxrun::ExportMessages(cfg);
  // Looked for only after the export; without a work list there is no batch to build.
  if (common::PathExists(cfg.WorkDir + spool::kWorkListName))
    faxrun::BuildBatch(cfg, [&](faxrun::VetVerdict verdict, const spool::WorkListEntry& entry) {
      // Each rejected entry is recorded and also passed on to the caller replies.
      rejections.Record(verdict, entry);
      replies.Rejected(cfg, verdict, entry);
    });
  // Stands outside the condition, so it is called even when this run had no work list.
  replies.Post(cfg);
}

void WaitForEsc() {
  for (;;) {
    std::optional<ui::KeyPress> key = ui::TheScreen().ReadKey();
    // A missing key press also ends the wait; otherwise the loop would go on asking when no key
    // can come.
    if (!key || key->key == ui::Key::Esc) return;
  }
}

}  // namespace

void FaxRun() {
  ui::Screen& screen = ui::TheScreen();
  RunColours();
  TitleBanner();
  ExportAndBuildBatch();
  screen.WriteCentred(12, "Finished", 15, 0);
  screen.MoveCursor(1, 15);
  screen.Refresh();
}

void MenuFaxRun() {
  ui::Screen& screen = ui::TheScreen();
  // Must come before the banner draws over the menu; RestoreSlot(1) at the end brings back what is
  // saved here.
  screen.SaveSlot(1);
  TitleBanner();
  ExportAndBuildBatch();
  // The batch step's "Making RARED.BAT. . ." stands on the same row.
  screen.Fill(1, common::kLowerMessageRow, ui::kColumns, common::kLowerMessageRow, ' ', kBlankFg, 0);
  screen.WriteCentred(common::kLowerMessageRow, "Finished.....", ui::MessageColour(), 0);
  screen.WriteCentred(11, "Press Esc to Return to Main Menu", 15, 0);
  screen.MoveCursor(1, 15);
  screen.Refresh();
  WaitForEsc();
  screen.Clear();
  screen.RestoreSlot(1);
  screen.Refresh();
}

}  // namespace tv::shell
