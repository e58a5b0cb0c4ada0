// Calendar arithmetic for the statistics. Ranges are formed in the user's local
// time; the native side writes calendar days (period keys, streak dates) as that
// local date at 00:00 "Z", so every comparison with them goes through
// `localDateAsUtc` and the buckets step on UTC dates.

export type ChartGrouping = "Day" | "Week" | "Month" | "Year";

const DAY_MS = 24 * 60 * 60 * 1000;

export function startOfLocalDay(d: Date): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate());
}

export function endOfLocalDay(d: Date): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate(), 23, 59, 59, 999);
}

/** Local calendar days, so a day across a clock change keeps its wall time. */
export function addDays(d: Date, days: number): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + days, d.getHours(), d.getMinutes(), d.getSeconds(), d.getMilliseconds());
}

/** A day that does not exist in the target month rolls forward: 29 February less 12 months is 1 March. */
export function addMonths(d: Date, months: number): Date {
  return new Date(d.getFullYear(), d.getMonth() + months, d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds(), d.getMilliseconds());
}

export function isSameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** The local midnights of Monday to Sunday of `now`'s week. */
export function currentWeekDays(now: Date): Date[] {
  const monday = addDays(startOfLocalDay(now), -((now.getDay() + 6) % 7));
  return Array.from({ length: 7 }, (_, i) => addDays(monday, i));
}

/** 00:00 UTC of `d`'s local calendar date, in milliseconds: how the native side writes a day. */
export function localDateAsUtc(d: Date): number {
  return Date.UTC(d.getFullYear(), d.getMonth(), d.getDate());
}

export function bucketStart(ms: number, grouping: ChartGrouping): number {
  const d = new Date(ms);
  const year = d.getUTCFullYear();
  const month = d.getUTCMonth();
  const date = d.getUTCDate();
  switch (grouping) {
    case "Day":
      return Date.UTC(year, month, date);
    case "Week":
      return Date.UTC(year, month, date) - ((d.getUTCDay() + 6) % 7) * DAY_MS;
    case "Month":
      return Date.UTC(year, month, 1);
    case "Year":
      return Date.UTC(year, 0, 1);
  }
}

export function nextBucket(ms: number, grouping: ChartGrouping): number {
  const d = new Date(ms);
  switch (grouping) {
    case "Day":
      return ms + DAY_MS;
    case "Week":
      return ms + 7 * DAY_MS;
    case "Month":
      return Date.UTC(d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate());
    case "Year":
      return Date.UTC(d.getUTCFullYear() + 1, d.getUTCMonth(), d.getUTCDate());
  }
}

/** Every bucket start from `from`'s bucket up to and including `to`'s. */
export function bucketRange(from: number, to: number, grouping: ChartGrouping): number[] {
  const last = bucketStart(to, grouping);
  const starts: number[] = [];
  for (let start = bucketStart(from, grouping); start <= last; start = nextBucket(start, grouping)) starts.push(start);
  return starts;
}
