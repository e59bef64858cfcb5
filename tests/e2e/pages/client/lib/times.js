export const times = (value, factor) => value * factor;
