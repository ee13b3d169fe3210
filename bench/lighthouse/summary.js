// Reads Lighthouse's JSON reports (the files named on the command line,
// one preset's runs) and prints each run's category scores and paint,
// blocking and shift figures, then their medians, and the audits that
// didn't pass, so that a run's figures can be compared and recorded.
"use strict";
const fs = require("node:fs");

const reports = process.argv.slice(2).map((file) => JSON.parse(fs.readFileSync(file, "utf8")));
const categories = ["performance", "accessibility", "best-practices", "seo"];
const metrics = { FCP: "first-contentful-paint", LCP: "largest-contentful-paint", TBT: "total-blocking-time",
                  CLS: "cumulative-layout-shift", SI: "speed-index" };
const row = (report) => {
  const scores = categories.map((c) => Math.round(100 * report.categories[c].score));
  const values = Object.entries(metrics).map(([name, id]) => {
    const v = report.audits[id].numericValue;
    return name === "CLS" ? v.toFixed(3) : name === "TBT" ? `${Math.round(v)} ms` : `${(v / 1000).toFixed(2)} s`;
  });
  return { scores, values };
};
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
for (const [i, report] of reports.entries()) {
  const { scores, values } = row(report);
  console.log(`run ${i + 1}: ${categories.map((c, j) => `${c} ${scores[j]}`).join(", ")}; ` +
              Object.keys(metrics).map((m, j) => `${m} ${values[j]}`).join(", "));
}
const first = reports[0];
console.log(`median: ${categories.map((c) => `${c} ${Math.round(100 * median(reports.map((r) => r.categories[c].score)))}`).join(", ")}; ` +
            Object.entries(metrics).map(([name, id]) => {
              const v = median(reports.map((r) => r.audits[id].numericValue));
              return `${name} ` + (name === "CLS" ? v.toFixed(3) : name === "TBT" ? `${Math.round(v)} ms` : `${(v / 1000).toFixed(2)} s`);
            }).join(", "));
console.log(`Lighthouse ${first.lighthouseVersion}, ${first.environment.hostUserAgent.match(/Chrome\/[\d.]+/)}, ` +
            `${first.configSettings.formFactor}, throttling ${first.configSettings.throttlingMethod} ` +
            `(RTT ${first.configSettings.throttling.rttMs} ms, ${first.configSettings.throttling.throughputKbps} kbit/s, ` +
            `CPU x${first.configSettings.throttling.cpuSlowdownMultiplier}), benchmark index ${first.environment.benchmarkIndex}`);
// What failed in any run, by category.
const failed = new Map();
for (const report of reports)
  for (const c of categories)
    for (const ref of report.categories[c].auditRefs) {
      const audit = report.audits[ref.id];
      if (audit.score !== null && audit.score < 1 && ref.weight > 0 || (audit.scoreDisplayMode === "binary" && audit.score === 0))
        failed.set(`${c}: ${ref.id}`, `${audit.title}${audit.displayValue ? " (" + audit.displayValue + ")" : ""}`);
    }
for (const [id, title] of failed)
  console.log(`  not passed, ${id}: ${title}`);
