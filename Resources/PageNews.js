// Run by Pelloro as the body of an asynchronous function in the inbox page, with `news`: a list of
// { kind: "mail" | "read" | "open", threadId, businessId? }, in order. It hands the news to the page's
// own inbox and answers { done, instant }: `done` when the page took the news itself (for "open": it
// opened the conversation in place, without a reload), `instant` when it did so without waiting for
// the service.
const inbox = window.pelloroInbox;
if (!inbox || typeof inbox.tell !== 'function')
  return { done: false, instant: false };
const answer = await inbox.tell(news);
return {
  done: !!(answer && answer.done),
  instant: !!(answer && answer.instant),
};
