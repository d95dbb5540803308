/* The test catalogue: one row of the results table per test, and the outcomes a row can show. */
#ifndef TEST_H_
#define TEST_H_

#include <stdint.h>

/* The value is also the row number in the results table, so the tests must stay numbered from 0
   without gaps and TestType_TestsCnt must stay last: its value, 11, is the row count. */
typedef enum TestType : uint8_t {
  TestType_Button = 0,
  TestType_Eth = 1,
  TestType_Sdram = 2,
  TestType_Usb1 = 3,
  TestType_Usb2 = 4,
  TestType_Sd = 5,
  TestType_Rs485 = 6,
  TestType_Can = 7,
  TestType_Gpio = 8,
  TestType_Bluetooth = 9,
  TestType_Wifi = 10,
  TestType_TestsCnt = 11
} TestType_t;

/* OK must stay 0 and Failed 1, because main stores the return value of testMem directly as a
   result. */
typedef enum TestResult : uint8_t {
  TestResult_OK = 0,
  TestResult_Failed = 1,
  TestResult_InProgress = 2,
  TestResult_NotAvailable = 3
} TestResult_t;

/* Row labels are exactly 12 characters: the name padded with dots. */
static inline const char *getTestTypeStr(TestType_t type)
{
  switch (type)
  {
    case TestType_Button: return "BUTTON......";
    case TestType_Eth: return "ETH.........";
    case TestType_Sdram: return "SDRAM.......";
    case TestType_Usb1: return "USB1........";
    case TestType_Usb2: return "USB2........";
    case TestType_Sd: return "SD..........";
    case TestType_Rs485: return "RS485.......";
    case TestType_Can: return "CAN.........";
    case TestType_Gpio: return "GPIO........";
    case TestType_Bluetooth: return "Bluetooth...";
    case TestType_Wifi: return "WIFI........";
    /* The fallback is padded to 12 characters too, which keeps the results aligned. */
    default: return "UNKNOWN.....";
  }
}

static inline const char *getTestResultStr(TestResult_t result)
{
  switch (result)
  {
    case TestResult_OK: return "OK";
    case TestResult_Failed: return "FAILED";
    case TestResult_InProgress: return "IN PROGRESS";
    case TestResult_NotAvailable: return "N/A";
    /* An unknown value shows as a failure, so a bad code cannot pass for a good result. */
    default: return "FAILED";
  }
}

#endif /* TEST_H_ */
