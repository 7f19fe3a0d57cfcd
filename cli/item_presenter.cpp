#include "cli/item_presenter.h"

#include "engine/shop/batch_tally.h"

namespace taotu {

void ItemPresenter::jobStarted(JobKind kind) {
  kind_ = kind;
  if (kind != JobKind::Page) {
    console_.position(50);
    return;
  }
  console_.position(1);
  console_.status("");
}

void ItemPresenter::itemStarted(const Text&, const Text& jobFolder) {
  report_.folder(jobFolder);
}

void ItemPresenter::found(PageStage, int count) {
  report_.found(count);
}

void ItemPresenter::pictureTaken(const Text& loggedAddress) {
  // One picture's address ends its line when the job ends.
  console_.log(kind_ == JobKind::Page ? concatText(loggedAddress, "\r\n") : loggedAddress);
}

void ItemPresenter::picture(const PictureEvent& event) {
  report_.heard(event);
}

void ItemPresenter::progress(int position) {
  console_.position(position);
}

void ItemPresenter::logLine(const Text& line) {
  console_.log(concatText(line, "\r\n"));
}

void ItemPresenter::styleSheet(const Text& loggedAddress) {
  console_.sheetLog(concatText(loggedAddress, "\r\n\r\n"));
}

void ItemPresenter::status(const Text& text) {
  // The disk's words are said once, as the terminal says them (itemEnded).
  if (!diskRefused_) console_.status(text);
}

void ItemPresenter::stopped(JobStop stop, const Text& message) {
  // Said in the terminal's words when the item ends, with the reason the tally gives.
  if (stop == JobStop::Disk) {
    diskRefused_ = true;
    return;
  }
  // A page without the item's pictures is said in the log and the status alone.
  if (stop != JobStop::NoItemPictures) console_.showMessage(message);
  report_.stopped(stop, message);
  hostRefused_ = isHostRefusal(stop, message);
}

void ItemPresenter::itemFacts(const ItemFacts& facts) {
  report_.facts(facts);
}

void ItemPresenter::itemEnded(const JobTally& tally) {
  if (tally.diskError != DiskError::None) report_.diskRefused(tally.diskError);
  if (tally.noItemPicture)
    console_.showMessage("宝贝页面中没有找到图片：这可能是新版的宝贝页面，请加上 --modern 再试");
}

void ItemPresenter::jobEnded(JobKind kind) {
  console_.position(100);
  if (kind == JobKind::Page) console_.position(0);
}

}  // namespace taotu
