# The read-back both python3 peers share: the table read in one query and summed; prints the
# count, the sums and the last name, as the scripts do.


def print_summary(cursor):
    count = ids = 0
    amounts = 0.0
    last = ""
    for row in cursor.execute("select id, name, amount from rows order by id"):
        count += 1
        ids += row[0]
        amounts += row[2]
        last = row[1]
    print(count)
    print(ids)
    print(f"{amounts:g}" if amounts != int(amounts) else int(amounts))
    print(last)
