/** Three short lines to close a session quietly; one is chosen at random each time. */
export const POEMS: readonly (readonly [string, string, string])[] = [
  ["The breath goes out,", "the shoulders follow,", "the day grows wide."],
  ["A pause between two tasks,", "a window opened inward,", "fresh air in the room."],
  ["Slow tide in the chest,", "each wave a little longer,", "the shore is quiet."],
  ["Nothing to finish now.", "Only this breath,", "and then the next."],
  ["Morning light or evening,", "the lungs keep their own time;", "you listened to it."],
  ["Roots drink in the dark,", "leaves breathe out the light,", "and so did you."],
  ["The mind was a river;", "for a few breaths", "it became a lake."],
  ["Inhale the open sky,", "exhale the narrow hour,", "carry the sky along."],
  ["A small stillness,", "kept like a stone in a pocket,", "warm when you need it."],
  ["The kettle can wait,", "the message can wait,", "you came first this time."],
];
