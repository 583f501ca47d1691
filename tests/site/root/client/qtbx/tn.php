<!doctype html><meta charset="utf-8"><title>Corvane 推荐</title><h1>Corvane 推荐</h1>
