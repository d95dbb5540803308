/* Direct console write, bypassing the C library (used before the scheduler starts). */
#ifndef LOGGER_H_
#define LOGGER_H_

void print(const char *msg);

#endif /* LOGGER_H_ */
