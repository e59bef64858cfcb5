import { times } from "./times.js";

export const double = (value) => times(value, 2);
