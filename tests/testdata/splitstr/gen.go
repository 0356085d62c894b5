// Records what Go's encoding/csv reader answers for each case of cases.json
// (one record read, any delimiter), as golden data for SplitStr.
package main

import (
	"encoding/csv"
	"encoding/json"
	"fmt"
	"os"
	"strings"
)

type testCase struct {
	In    string `json:"in"`
	Delim int32  `json:"delim"`
}

type answer struct {
	In     string   `json:"in"`
	Delim  int32    `json:"delim"`
	Fields []string `json:"fields"`
	Error  string   `json:"error"`
}

func main() {
	raw, err := os.ReadFile(os.Args[1])
	if err != nil {
		panic(err)
	}
	var cases []testCase
	if err := json.Unmarshal(raw, &cases); err != nil {
		panic(err)
	}
	out := []answer{}
	for _, c := range cases {
		r := csv.NewReader(strings.NewReader(c.In))
		r.Comma = c.Delim
		fields, err := r.Read()
		a := answer{In: c.In, Delim: c.Delim, Fields: fields}
		if err != nil {
			a.Error = err.Error()
			a.Fields = nil
		}
		out = append(out, a)
	}
	enc := json.NewEncoder(os.Stdout)
	enc.SetIndent("", " ")
	if err := enc.Encode(out); err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
}
